// Isolation on POSIX systems: each test in a fork of the validator, which writes its answer
// into a pipe; the parent reads until the child closes its end or the limit passes, then
// ends it (SIGKILL) and says how it ended.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "child.h"
#include "fixture.h"
#include "isolation.h"

namespace validator {

namespace {

const char* signalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGABRT:
            return "SIGABRT";
        case SIGKILL:
            return "SIGKILL";
        default:
            return "a signal";
    }
}

// A temporary folder of the test's own, removed when the test is over.
class TestFolder {
public:
    TestFolder() {
        const char* made = mkdtemp(pattern_);
        made_ = made != nullptr;
        path_ = made_ ? made : "/tmp";
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    ~TestFolder() {
        std::string remove = "rm -rf '" + path_ + "'";
        if (made_) (void)!std::system(remove.c_str());
    }
    const std::string& path() const { return path_; }

private:
    char pattern_[32] = "/tmp/rok_validate_XXXXXX";
    bool made_ = false;
    std::string path_;
};

// The child's side: runs the test and writes its answer into the pipe; never returns.
[[noreturn]] void answerInChild(const TestCase& test, const std::string& plugin, int strictness,
                                const std::string& folder, int channel) {
    std::string message = answerText(runTest(test, plugin, strictness, folder));
    ssize_t written = write(channel, message.data(), message.size());
    (void)written;
    close(channel);
    std::fflush(nullptr);
    _exit(0);
}

// Reads the child's answer until it closes its end of the pipe; false when the limit passed
// first.
bool readAnswer(int channel, double timeoutSeconds, std::string& answer) {
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        struct pollfd wait = {channel, POLLIN, 0};
        int ready = poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready <= 0) continue;  // interrupted, or nothing yet
        char chunk[4096];
        ssize_t got = read(channel, chunk, sizeof chunk);
        if (got <= 0) return true;  // the child closed its end: done, or gone
        answer.append(chunk, static_cast<std::size_t>(got));
    }
}

// How a child that ended in time ended: its answer, or a crash, or an end with no answer.
Outcome endOf(int status, const std::string& answer) {
    if (WIFSIGNALED(status))
        return fail(std::string("crashed: ") + signalName(WTERMSIG(status)) + " (signal " +
                    std::to_string(WTERMSIG(status)) + ")");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty())
        return fail("ended with status " +
                    std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                    " before answering (a sanitizer report?)");
    return answerOutcome(answer);
}

}  // namespace

void prepareChild() {}  // a signal ends a child and its parent reads which

Outcome runIsolated(const TestCase& test, const std::string& plugin, int strictness,
                    double timeoutSeconds) {
    int channel[2];
    if (pipe(channel) != 0) return fail("no pipe for the child process");
    TestFolder folder;
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return fail("no child process");
    }
    if (child == 0) {
        close(channel[0]);
        answerInChild(test, plugin, strictness, folder.path(), channel[1]);
    }
    close(channel[1]);
    std::string answer;
    bool answered = readAnswer(channel[0], timeoutSeconds, answer);
    close(channel[0]);
    if (!answered) kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!answered) return hung(timeoutSeconds);
    return endOf(status, answer);
}

}  // namespace validator
