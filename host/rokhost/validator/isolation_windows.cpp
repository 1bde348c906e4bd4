// Isolation on Windows: each test in a new process of this same program ("validate --child
// TEST --answer HANDLE ..."), in a job object of its own, which writes its one answer into a
// pipe of ours whose handle it inherits; its standard output and error are ours. The parent
// waits until the limit, then ends the job (the child and whatever it started), and reads a
// crash from the child's exit code, the exception's.
#include <windows.h>  // before the framework's headers, which define E_FAIL only when it is not

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "child.h"
#include "fixture.h"
#include "isolation.h"
#include "watch.h"

namespace validator {

namespace {

// A temporary folder of the test's own, removed when the test is over.
class TestFolder {
public:
    explicit TestFolder(const char* temporary) {
        static int made = 0;
        path_ = std::string(temporary) + "rok_validate_" + std::to_string(GetCurrentProcessId()) +
                "_" + std::to_string(++made);
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    ~TestFolder() {
        std::string remove = "rmdir /s /q \"" + path_ + "\" >NUL 2>NUL";
        (void)!std::system(remove.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The command line that runs the test in a new process of this program, its answer into the
// handle `answer`, which it inherits.
std::string childCommand(const char* program, const TestCase& test, const std::string& plugin,
                         int strictness, const std::string& folder, HANDLE answer) {
    char level[16], channel[32];
    std::snprintf(level, sizeof level, "%d", strictness);
    std::snprintf(channel, sizeof channel, "%llu",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(answer)));
    return std::string("\"") + program + "\" validate --child " + test.name + " --answer " +
           channel + " --strictness " + level + " --folder \"" + folder + "\" \"" + plugin + "\"";
}

// A job object that holds the child and all it starts, ended as a whole when the test is over,
// with the child's memory limit. Where jobs do not work (an old Wine, a parent already in a job
// that allows none inside), the child runs without: it is still ended at the limit, alone.
class ChildJob {
public:
    explicit ChildJob(long memoryMegabytes) : job_(CreateJobObjectA(nullptr, nullptr)) {
        if (job_ == nullptr) return;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        const SIZE_T megabyte = 1048576;
        const SIZE_T most = ~SIZE_T{0} / megabyte;
        if (memoryMegabytes > 0 && static_cast<unsigned long>(memoryMegabytes) <= most) {
            limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
            limits.ProcessMemoryLimit = static_cast<SIZE_T>(memoryMegabytes) * megabyte;
        }
        (void)SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits,
                                      sizeof limits);
    }
    ChildJob(const ChildJob&) = delete;
    ChildJob& operator=(const ChildJob&) = delete;
    ~ChildJob() {
        if (job_ != nullptr) CloseHandle(job_);
    }
    // Puts the (suspended) process into the job; false when it runs without one.
    bool hold(HANDLE process) const {
        return job_ != nullptr && AssignProcessToJobObject(job_, process) != 0;
    }
    void endAll() const {
        if (job_ != nullptr) TerminateJobObject(job_, 1);
    }

private:
    HANDLE job_;
};

// Starts the command suspended, with the standard handles of this process and the answer
// handle inherited.
bool startChild(const std::string& command, PROCESS_INFORMATION& child) {
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    std::fflush(nullptr);
    return CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                          nullptr, &start, &child) != 0;
}

// What the pipe holds now; called once every process that could write into it has ended.
std::string readWaiting(HANDLE readEnd) {
    std::string answer;
    char chunk[4096];
    DWORD waiting = 0, got = 0;
    while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0 &&
           ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0)
        answer.append(chunk, got);
    return answer;
}

// A crash: the process ended with the code of the exception that ended it.
Outcome crashed(DWORD status) {
    char reason[96];
    std::snprintf(reason, sizeof reason, "crashed: exception 0x%08lX%s",
                  static_cast<unsigned long>(status),
                  status == 0xC0000005u   ? " (access violation)"
                  : status == 0xC000001Du ? " (illegal instruction)"
                                          : "");
    return fail(reason);
}

// How a child that ended in time ended: its one answer, or a crash, or an end with no answer.
Outcome endOf(DWORD status, const std::string& received) {
    if (status >= 0xC0000000u) return crashed(status);
    bool answered = false;
    Outcome outcome = answerOutcome(received, answered);
    if (status != 0 || !answered)
        return fail("ended with status " + std::to_string(status) +
                    (answered ? " after answering" : " before answering") +
                    (status == 0 ? " (the plug-in ended the process?)" : ""));
    return outcome;
}

// A crash in a child must end it with its exception code, not open a debugger.
LONG WINAPI endOnException(EXCEPTION_POINTERS* exception) {
    writeCrashNote();
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void prepareChild() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(endOnException);
}

int runAsChild(const TestCase& test, const std::string& plugin, int strictness,
               const std::string& folder, const std::string& channel) {
    prepareChild();
    auto answer = reinterpret_cast<HANDLE>(
        static_cast<std::uintptr_t>(std::strtoull(channel.c_str(), nullptr, 10)));
    if (answer == nullptr) return 1;
    armCrashNote(test.name);
    std::string text = answerText(checkedInChild(runTest(test, plugin, strictness, folder)));
    DWORD written = 0;
    for (std::size_t done = 0; done < text.size(); done += written)
        if (!WriteFile(answer, text.data() + done, static_cast<DWORD>(text.size() - done), &written,
                       nullptr) ||
            written == 0)
            break;
    CloseHandle(answer);
    std::fflush(nullptr);
    return 0;
}

Outcome runIsolated(const TestCase& test, const std::string& plugin, int strictness,
                    const ChildLimits& limits) {
    char program[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    if (length == 0 || length >= sizeof program) return fail("no path of this program");
    char temporary[MAX_PATH];
    if (GetTempPathA(sizeof temporary, temporary) == 0)
        return fail("no folder for temporary files");
    TestFolder folder(temporary);
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16))
        return fail("no pipe for the child process");
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    ChildJob job(limits.memoryMegabytes);
    PROCESS_INFORMATION child = {};
    bool started =
        startChild(childCommand(program, test, plugin, strictness, folder.path(), writeEnd), child);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return fail("no child process");
    }
    (void)job.hold(child.hProcess);
    ResumeThread(child.hThread);
    DWORD waited = WaitForSingleObject(child.hProcess, static_cast<DWORD>(limits.seconds * 1000));
    bool timedOut = waited != WAIT_OBJECT_0;
    if (timedOut) TerminateProcess(child.hProcess, 1);
    job.endAll();
    WaitForSingleObject(child.hProcess, INFINITE);
    std::string received = readWaiting(readEnd);
    CloseHandle(readEnd);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    if (timedOut) {
        bool answered = false;
        (void)answerOutcome(received, answered);
        return hung(limits.seconds, answered);
    }
    return endOf(status, received);
}

}  // namespace validator
