// child.h: between the two ends of an isolated test, for the isolation files only. A child
// answers with its result's word, a line break and the reason; the parent reads it back or
// says why none came. Nothing here starts or ends a process.
#ifndef ROK_VALIDATOR_CHILD_H
#define ROK_VALIDATOR_CHILD_H

#include <string>

#include "registry.h"

namespace validator {

// The text a child answers with, and the outcome it stands for.
std::string answerText(const Outcome& outcome);
Outcome answerOutcome(const std::string& answer);

// The failure of a child that gave no answer within the limit.
Outcome hung(double seconds);

// Readies a child process of this program for a test: on Windows a crash must end it with its
// exception code, not open a debugger or a dialog. One file a platform defines it.
void prepareChild();

}  // namespace validator

#endif  // ROK_VALIDATOR_CHILD_H
