// isolation.h: one test in a child process of its own, so that a crash, a hang past the time
// limit or a sanitizer's report ends that test only and the battery goes on. A POSIX file
// (fork) and a Windows file (a new process of this program, "validate --child TEST ...")
// implement it. The child owns its copy of the plug-in; the parent never loads it for a test.
#ifndef ROK_VALIDATOR_ISOLATION_H
#define ROK_VALIDATOR_ISOLATION_H

#include <string>

#include "registry.h"

namespace validator {

// Runs the test on the plug-in in a child process with a temporary folder of its own, waiting
// up to timeoutSeconds for its answer: the test's outcome, or a failure that says how the
// child ended ("crashed: SIGILL (signal 4)", "crashed: exception 0xC000001D (illegal
// instruction)", "hung: no answer within 3 s").
Outcome runIsolated(const TestCase& test, const std::string& plugin, int strictness,
                    double timeoutSeconds);

// What a child started as "validate --child TEST ..." does: runs the test and writes its
// answer to standard output, for the parent waiting on it; a crash ends the process with its
// exception code. Gives the process's exit status.
int runAsChild(const TestCase& test, const std::string& plugin, int strictness,
               const std::string& folder);

}  // namespace validator

#endif  // ROK_VALIDATOR_ISOLATION_H
