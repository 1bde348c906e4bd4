// child.h: between the two ends of an isolated test, for the isolation files only. A child
// answers once, with one frame: its length, its result's word, a line break and the reason;
// the parent reads it back, holds it to exactly one frame, or says why none came. Nothing here
// starts or ends a process.
#ifndef ROK_VALIDATOR_CHILD_H
#define ROK_VALIDATOR_CHILD_H

#include <string>

#include "registry.h"

// Whether this build runs under AddressSanitizer: its children then run LeakSanitizer before
// they answer, and get no address-space limit, which its shadow memory would exceed at once.
#if defined(__SANITIZE_ADDRESS__)
#define ROK_VALIDATOR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROK_VALIDATOR_ASAN 1
#endif
#endif

namespace validator {

// The one frame a child answers with, and what the bytes its channel carried stand for: the
// answer's outcome, or a failure when they hold anything but exactly one answer (a second
// answer, bytes after it, bytes that are no answer). `answered` is false when they hold none.
std::string answerText(const Outcome& outcome);
Outcome answerOutcome(const std::string& received, bool& answered);

// The test's outcome as the child gives it: in a sanitizer build, a test that passed fails
// when LeakSanitizer finds memory that nothing points to any more.
Outcome checkedInChild(Outcome outcome);

// While one lives, LeakSanitizer does not count what is allocated (in a sanitizer build; no
// effect in others): for the blocks a fixture allows a class to leave, which the tracker is
// then told to forget.
class UncountedLeaks {
public:
    UncountedLeaks();
    ~UncountedLeaks();
    UncountedLeaks(const UncountedLeaks&) = delete;
    UncountedLeaks& operator=(const UncountedLeaks&) = delete;
};

// The failure of a child still running at the limit: with no answer, or answered and not
// ended.
Outcome hung(double seconds, bool answered = false);

// Readies a child process of this program for a test: on Windows a crash must end it with its
// exception code, not open a debugger or a dialog. One file a platform defines it.
void prepareChild();

}  // namespace validator

#endif  // ROK_VALIDATOR_CHILD_H
