// The answer a validator's child gives, read back by its parent: exactly one frame is an
// answer; none, a second one, bytes after it or bytes that are no frame are told apart.
#include <gtest/gtest.h>

#include <string>

#include "validator/child.h"

namespace {

using validator::Outcome;
using validator::Result;

struct Received {
    const char* what;
    std::string bytes;
    bool answered;
    Result result;
    const char* reason;  // the reason, or a part of it for a failure of the channel
};

const std::string kPass = validator::answerText(validator::pass("7 record(s)"));
const std::string kFail = validator::answerText(validator::fail("crashed: SIGSEGV (signal 11)"));

const Received kReceived[] = {
    {"one pass", kPass, true, Result::Pass, "7 record(s)"},
    {"one failure", kFail, true, Result::Fail, "crashed: SIGSEGV (signal 11)"},
    {"one skip", validator::answerText(validator::skip("")), true, Result::Skip, ""},
    {"nothing", "", false, Result::Fail, "no answer"},
    {"cut short", kPass.substr(0, kPass.size() - 1), false, Result::Fail, "no answer"},
    {"no frame", "PASS\n", true, Result::Fail, "5 byte(s) that are no answer"},
    {"two answers", kFail + kPass, true, Result::Fail, "answered more than once"},
    {"bytes after", kPass + "PASS\n", true, Result::Fail, "5 byte(s) after its answer"},
    {"bytes before", "x" + kPass, true, Result::Fail, "that are no answer"},
};

TEST(ValidatorAnswer, ExactlyOneFrameIsAnAnswer) {
    for (const Received& received : kReceived) {
        bool answered = !received.answered;
        Outcome outcome = validator::answerOutcome(received.bytes, answered);
        EXPECT_EQ(answered, received.answered) << received.what;
        EXPECT_EQ(outcome.result, received.result) << received.what;
        EXPECT_NE(outcome.reason.find(received.reason), std::string::npos)
            << received.what << ": " << outcome.reason;
    }
}

}  // namespace
