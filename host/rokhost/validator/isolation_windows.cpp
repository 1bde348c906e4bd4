// Isolation on Windows: each test in a new process of this same program ("validate --child
// TEST ..."), which writes its answer to its standard output, a pipe of ours; the parent waits
// until the limit, then ends it, and reads a crash from its exit code, the exception's.
#include <windows.h>  // before the framework's headers, which define E_FAIL only when it is not

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "child.h"
#include "isolation.h"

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

// The command line that runs the test in a new process of this program.
std::string childCommand(const char* program, const TestCase& test, const std::string& plugin,
                         int strictness, const std::string& folder) {
    char level[16];
    std::snprintf(level, sizeof level, "%d", strictness);
    return std::string("\"") + program + "\" validate --child " + test.name + " --strictness " +
           level + " --folder \"" + folder + "\" \"" + plugin + "\"";
}

// Starts the command with its standard output and error into the pipe's write end.
bool startChild(const std::string& command, HANDLE writeEnd, PROCESS_INFORMATION& child) {
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = writeEnd;
    start.hStdError = writeEnd;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    std::fflush(nullptr);
    return CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                          &child) != 0;
}

std::string readAll(HANDLE readEnd) {
    std::string answer;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0)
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

// How a child that ended in time ended: its answer, after whatever else it wrote, or a crash,
// or an end with no answer.
Outcome endOf(DWORD status, std::string answer) {
    if (status >= 0xC0000000u) return crashed(status);
    // The child's standard output is in text mode: its line breaks come as CR LF.
    for (std::size_t at; (at = answer.find("\r\n")) != std::string::npos;) answer.erase(at, 1);
    std::size_t begin = answer.find("PASS\n");
    if (begin == std::string::npos) begin = answer.find("FAIL\n");
    if (begin == std::string::npos) begin = answer.find("SKIP\n");
    if (status != 0 || begin == std::string::npos)
        return fail("ended with status " + std::to_string(status) + " before answering");
    answer = answer.substr(begin);
    while (!answer.empty() && (answer.back() == '\r' || answer.back() == '\n')) answer.pop_back();
    return answerOutcome(answer);
}

// A crash in a child must end it with its exception code, not open a debugger.
LONG WINAPI endOnException(EXCEPTION_POINTERS* exception) {
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void prepareChild() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(endOnException);
}

Outcome runIsolated(const TestCase& test, const std::string& plugin, int strictness,
                    double timeoutSeconds) {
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
    PROCESS_INFORMATION child = {};
    bool started =
        startChild(childCommand(program, test, plugin, strictness, folder.path()), writeEnd, child);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return fail("no child process");
    }
    DWORD waited = WaitForSingleObject(child.hProcess, static_cast<DWORD>(timeoutSeconds * 1000));
    bool timedOut = waited != WAIT_OBJECT_0;
    if (timedOut) {
        TerminateProcess(child.hProcess, 1);
        WaitForSingleObject(child.hProcess, INFINITE);
    }
    std::string answer = readAll(readEnd);
    CloseHandle(readEnd);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    if (timedOut) return hung(timeoutSeconds);
    return endOf(status, answer);
}

}  // namespace validator
