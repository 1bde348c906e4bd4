// fixture.h: what a child process does for one test: sets up the fixture the test declares
// (a fresh copy of the plug-in, the allowance for what one class leaves, a class), runs the
// body, and holds what the fixture checks after it. Runs in the child only: never in the
// process that runs the battery, which must outlive any fault of the plug-in's.
#ifndef ROK_VALIDATOR_FIXTURE_H
#define ROK_VALIDATOR_FIXTURE_H

#include <string>

#include "registry.h"

namespace validator {

// Runs one test on the plug-in at `plugin`, with `folder` (owned by the caller) for its files.
Outcome runTest(const TestCase& test, const std::string& plugin, int strictness,
                const std::string& folder);

}  // namespace validator

#endif  // ROK_VALIDATOR_FIXTURE_H
