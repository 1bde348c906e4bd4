// The answer a child gives its parent, and what a child started as a new process does.
#include "child.h"

#include <cstdio>

#include "fixture.h"
#include "isolation.h"

namespace validator {

std::string answerText(const Outcome& outcome) {
    return std::string(resultWord(outcome.result)) + "\n" + outcome.reason;
}

Outcome answerOutcome(const std::string& answer) {
    // Only the first line break splits: "FAIL\na\nb" gives FAIL and the reason "a\nb"; with none,
    // the whole answer is the word.
    std::size_t newline = answer.find('\n');
    std::string word = answer.substr(0, newline),
                reason = newline == std::string::npos ? "" : answer.substr(newline + 1);
    // An unknown, empty or cut-off word counts as a failure, never as a pass.
    return {word == "PASS" ? Result::Pass : word == "SKIP" ? Result::Skip : Result::Fail, reason};
}

Outcome hung(double seconds) {
    char reason[96];
    std::snprintf(reason, sizeof reason, "hung: no answer within %g s", seconds);
    return fail(reason);
}

int runAsChild(const TestCase& test, const std::string& plugin, int strictness,
               const std::string& folder) {
    // Comes before runTest, which loads the plug-in and may already crash there.
    prepareChild();
    std::string answer = answerText(runTest(test, plugin, strictness, folder));
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    std::fflush(stdout);
    // Zero even when the test failed: the parent reads any other status as an end without an
    // answer.
    return 0;
}

}  // namespace validator
