// Isolation on POSIX systems: each test in a fork of the validator, in a process group of its
// own, which writes its one answer into a pipe. The parent reads until the child has ended and
// the pipe is closed, or the limit passes; it then ends the whole group (SIGKILL), so that
// neither a thread that keeps the child from ending nor a process the plug-in forked, which
// holds the pipe open, keeps the run waiting or outlives it.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "child.h"
#include "fixture.h"
#include "isolation.h"
#include "watch.h"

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

// The address space a child may map. Not in a sanitizer build, whose shadow memory alone is
// far beyond any sensible limit.
void limitMemory(long megabytes) {
#ifndef ROK_VALIDATOR_ASAN
    if (megabytes <= 0) return;
    const rlim_t megabyte = 1048576;
    const rlim_t most = std::numeric_limits<rlim_t>::max() / megabyte;
    const auto wanted = static_cast<rlim_t>(megabytes);
    struct rlimit limit = {};
    limit.rlim_cur = limit.rlim_max = wanted > most ? RLIM_INFINITY : wanted * megabyte;
    (void)setrlimit(RLIMIT_AS, &limit);
#else
    (void)megabytes;
#endif
}

void writeAll(int channel, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        ssize_t written = write(channel, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        done += static_cast<std::size_t>(written);
    }
}

// The child's side: runs the test and writes its answer into the pipe; never returns. What
// the plug-in printed is flushed; a thread of its own that holds the stream keeps the child
// from ending, which the parent ends at the limit.
// The handlers a crash of the test ends through: the crash note first, then the handler that
// was there (a sanitizer's, which reports), or the signal's own end.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
struct sigaction crashPrevious[sizeof kCrashSignals / sizeof kCrashSignals[0]];

extern "C" void noteCrash(int signal, siginfo_t* info, void* context) {
    writeCrashNote();
    for (std::size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i) {
        if (kCrashSignals[i] != signal) continue;
        const struct sigaction& previous = crashPrevious[i];
        if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
            previous.sa_sigaction(signal, info, context);
        } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN &&
                   previous.sa_handler != nullptr) {
            previous.sa_handler(signal);
        }
    }
    // Ends by the signal: pending while this handler runs, delivered when it returns.
    struct sigaction fallBack = {};
    fallBack.sa_handler = SIG_DFL;
    sigemptyset(&fallBack.sa_mask);
    sigaction(signal, &fallBack, nullptr);
    raise(signal);
}

// Readies the child's crash note, on a stack of its own so that a stack overflow is noted too.
void armCrashHandlers(const TestCase& test) {
    armCrashNote(test.name);
    static char alternate[64 * 1024];
    stack_t stack = {};
    stack.ss_sp = alternate;
    stack.ss_size = sizeof alternate;
    sigaltstack(&stack, nullptr);
    for (std::size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i) {
        struct sigaction mine = {};
        mine.sa_sigaction = noteCrash;
        mine.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&mine.sa_mask);
        sigaction(kCrashSignals[i], &mine, &crashPrevious[i]);
    }
}

[[noreturn]] void answerInChild(const TestCase& test, const std::string& plugin, int strictness,
                                const std::string& folder, int channel) {
    armCrashHandlers(test);
    writeAll(channel, answerText(checkedInChild(runTest(test, plugin, strictness, folder))));
    close(channel);
    std::fflush(nullptr);
    _exit(0);
}

// What became of a child: the bytes its pipe carried, whether it ended within the limit, and
// how (once it is reaped).
struct ChildEnd {
    std::string received;
    bool ended = false;
    int status = 0;
};

// Whether the child has ended, seen without reaping it: until it is reaped, its process ID and
// so its group's cannot be another's, and the group can be ended safely.
bool hasEnded(pid_t child) {
    siginfo_t info = {};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child;
}

// Reads the child's pipe until the child has ended and every write end is closed, or the
// limit passes. The child's group is ended as soon as the child itself has: what it left
// behind closes its ends then.
ChildEnd watchChild(pid_t child, int channel, double timeoutSeconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
    ChildEnd end;
    bool closed = false;
    for (;;) {
        if (!end.ended && hasEnded(child)) {
            end.ended = true;
            kill(-child, SIGKILL);
        }
        if (end.ended && closed) return end;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return end;
        // The pipe is polled in short turns so that the child's end is seen soon after it;
        // once it is closed, only the end is waited for.
        struct pollfd wait = {closed ? -1 : channel, POLLIN, 0};
        int ready =
            poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), closed ? 1 : 5)));
        if (ready <= 0 || closed) continue;
        char chunk[4096];
        ssize_t got = read(channel, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            closed = true;
            continue;
        }
        end.received.append(chunk, static_cast<std::size_t>(got));
    }
}

// How a child that ended in time ended: its one answer, or a crash, or an end with no answer.
Outcome endOf(const ChildEnd& end) {
    const int status = end.status;
    if (WIFSIGNALED(status))
        return fail(std::string("crashed: ") + signalName(WTERMSIG(status)) + " (signal " +
                    std::to_string(WTERMSIG(status)) + ")");
    bool answered = false;
    Outcome outcome = answerOutcome(end.received, answered);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code != 0 || !answered)
        return fail("ended with status " + std::to_string(code) +
                    (answered ? " after answering" : " before answering") +
                    (code == 0 ? " (the plug-in ended the process?)" : " (a sanitizer report?)"));
    return outcome;
}

}  // namespace

void prepareChild() {}  // a signal ends a child and its parent reads which

int runAsChild(const TestCase& test, const std::string& plugin, int strictness,
               const std::string& folder, const std::string& channel) {
    const int descriptor = std::atoi(channel.c_str());
    if (descriptor <= 2) return 1;
    writeAll(descriptor, answerText(checkedInChild(runTest(test, plugin, strictness, folder))));
    close(descriptor);
    return 0;
}

Outcome runIsolated(const TestCase& test, const std::string& plugin, int strictness,
                    const ChildLimits& limits) {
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
        setpgid(0, 0);
        close(channel[0]);
        limitMemory(limits.memoryMegabytes);
        answerInChild(test, plugin, strictness, folder.path(), channel[1]);
    }
    setpgid(child, child);  // both sides, so that the group exists whichever runs first
    close(channel[1]);
    ChildEnd end = watchChild(child, channel[0], limits.seconds);
    close(channel[0]);
    kill(-child, SIGKILL);  // the child, still running at the limit, and all it started
    kill(child, SIGKILL);   // were its group not made
    while (waitpid(child, &end.status, 0) < 0 && errno == EINTR) {
    }
    if (!end.ended) {
        bool answered = false;
        (void)answerOutcome(end.received, answered);
        return hung(limits.seconds, answered);
    }
    return endOf(end);
}

}  // namespace validator
