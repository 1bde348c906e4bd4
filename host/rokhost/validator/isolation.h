// isolation.h: one test in a child process of its own, so that a crash, a hang past the time
// limit, a runaway allocation or a sanitizer's report ends that test only and the battery goes
// on. A POSIX file (fork) and a Windows file (a new process of this program, "validate --child
// TEST ...") implement it. The child owns its copy of the plug-in; the parent never loads it,
// not even to see whether it loads. Each child runs in a group of its own (a process group, a
// job object) that is ended as a whole when the test is over, so that nothing the plug-in
// started outlives the test.
#ifndef ROK_VALIDATOR_ISOLATION_H
#define ROK_VALIDATOR_ISOLATION_H

#include <string>

#include "registry.h"

namespace validator {

// What a child may use: its time, and its memory in megabytes (0: no limit).
struct ChildLimits {
    double seconds = 10;
    long memoryMegabytes = 0;
};

// Runs the test on the plug-in in a child process with a temporary folder of its own, waiting
// up to the time limit for its answer and its end: the test's outcome, or a failure that says
// how the child ended ("crashed: SIGILL (signal 4)", "crashed: exception 0xC000001D (illegal
// instruction)", "hung: no answer within 3 s", "answered more than once ...").
Outcome runIsolated(const TestCase& test, const std::string& plugin, int strictness,
                    const ChildLimits& limits);

// What a child started as "validate --child TEST --answer CHANNEL ..." does: runs the test and
// writes its one answer into the channel its parent named, for the parent waiting on it; a
// crash ends the process with its exception code. Gives the process's exit status.
int runAsChild(const TestCase& test, const std::string& plugin, int strictness,
               const std::string& folder, const std::string& channel);

}  // namespace validator

#endif  // ROK_VALIDATOR_ISOLATION_H
