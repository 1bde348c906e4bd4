// The answer a child gives its parent, read back, and the leak check a child makes first.
#include "child.h"

#include <cstdio>
#include <cstring>

#ifdef ROK_VALIDATOR_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace validator {

namespace {

// Begins every answer; the length of what follows it comes next, then a line break.
const char kAnswerMark[] = "ROK-ANSWER ";
constexpr std::size_t kMarkLength = sizeof kAnswerMark - 1;

bool startsWithMark(const std::string& text, std::size_t at) {
    return text.compare(at, kMarkLength, kAnswerMark) == 0;
}

// Reads the frame at the start of received: its body and where the bytes after it begin; false
// when the bytes are no frame or one cut short.
bool readFrame(const std::string& received, std::string& body, std::size_t& end) {
    if (!startsWithMark(received, 0)) return false;
    std::size_t newline = received.find('\n', kMarkLength);
    if (newline == std::string::npos || newline == kMarkLength || newline - kMarkLength > 9)
        return false;
    std::size_t length = 0;
    for (std::size_t i = kMarkLength; i < newline; ++i) {
        char digit = received[i];
        if (digit < '0' || digit > '9') return false;
        length = length * 10 + static_cast<std::size_t>(digit - '0');
    }
    if (received.size() - newline - 1 < length) return false;
    body = received.substr(newline + 1, length);
    end = newline + 1 + length;
    return true;
}

}  // namespace

std::string answerText(const Outcome& outcome) {
    std::string body = std::string(resultWord(outcome.result)) + "\n" + outcome.reason;
    return kAnswerMark + std::to_string(body.size()) + "\n" + body;
}

Outcome answerOutcome(const std::string& received, bool& answered) {
    answered = !received.empty();
    std::string body;
    std::size_t end = 0;
    if (!readFrame(received, body, end)) {
        answered = answered && !startsWithMark(received, 0);  // a frame cut short is none
        return fail("answered with " + std::to_string(received.size()) +
                    " byte(s) that are no answer");
    }
    if (end < received.size())
        return fail(startsWithMark(received, end)
                        ? std::string("answered more than once (a process of the plug-in's wrote "
                                      "into the answer channel?)")
                        : std::to_string(received.size() - end) + " byte(s) after its answer");
    std::size_t newline = body.find('\n');
    std::string word = body.substr(0, newline),
                reason = newline == std::string::npos ? "" : body.substr(newline + 1);
    if (word == "PASS") return pass(reason);
    if (word == "SKIP") return skip(reason);
    return fail(reason);
}

Outcome checkedInChild(Outcome outcome) {
#ifdef ROK_VALIDATOR_ASAN
    // The library is closed by now; what it allocated and lost is still found.
    if (__lsan_do_recoverable_leak_check() != 0 && outcome.result != Result::Fail)
        return fail("LeakSanitizer: memory allocated and never released (its report is above)");
#endif
    return outcome;
}

#ifdef ROK_VALIDATOR_ASAN
UncountedLeaks::UncountedLeaks() { __lsan_disable(); }
UncountedLeaks::~UncountedLeaks() { __lsan_enable(); }
#else
UncountedLeaks::UncountedLeaks() {}  // nothing to pause without LeakSanitizer
UncountedLeaks::~UncountedLeaks() {}
#endif

Outcome hung(double seconds, bool answered) {
    char reason[96];
    std::snprintf(
        reason, sizeof reason,
        answered ? "hung: answered but did not end within %g s" : "hung: no answer within %g s",
        seconds);
    return fail(reason);
}

}  // namespace validator
