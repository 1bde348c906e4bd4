// The crash path: the notes of what the host is doing, the handlers that write the transcript
// out and report the crash, and their stack.
#include "crash.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/plugin_abi.h"
#include "transcript.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <time.h>
#include <unistd.h>
#endif

namespace crash {

namespace {

std::atomic<Transcript*> guarded{nullptr};
std::atomic<const char*> commandWord{nullptr};
std::atomic<long> commandLine{0};
char sceneName[256];  // written only between runs, before the guard can fire
std::atomic<bool> sceneNamed{false};
std::atomic<int> crashes{0};  // the threads that came in; only the first reports
thread_local bool inHandler = false;

// The report, built without allocating: async-signal-safe.
class Report {
public:
    Report& text(const char* words) {
        while (*words != '\0' && size_ < sizeof text_) text_[size_++] = *words++;
        return *this;
    }
    Report& number(unsigned long value) {
        char digits[24];
        unsigned count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0 && size_ < sizeof text_) text_[size_++] = digits[--count];
        return *this;
    }
    Report& hex(unsigned long value) {
        const char* digits = "0123456789ABCDEF";
        text("0x");
        for (int shift = 28; shift >= 0; shift -= 4)
            if (size_ < sizeof text_) text_[size_++] = digits[(value >> shift) & 15];
        return *this;
    }
    // Where the host was: the hook, the command and the scene line.
    Report& where() {
        const char* hook = engine::callingHook.load();
        if (hook != nullptr)
            text(" in the plug-in's ").text(hook);
        else
            text(" outside any call into the plug-in (in the host, or a thread of the plug-in)");
        const char* word = commandWord.load();
        if (word == nullptr) return text(", between scene commands\n");
        text(", command '").text(word).text("' at ");
        if (sceneNamed.load()) text(sceneName);
        return text(":").number(static_cast<unsigned long>(commandLine.load())).text("\n");
    }
    void writeTo(int descriptor) const {
#if defined(_WIN32)
        (void)!_write(descriptor, text_, static_cast<unsigned>(size_));
#else
        (void)!write(descriptor, text_, size_);
#endif
    }

private:
    char text_[600];
    std::size_t size_ = 0;
};

// Waits for the end that the first crashing thread brings.
[[noreturn]] void waitForTheEnd() {
    for (;;) {
#if defined(_WIN32)
        Sleep(1000);
#else
        const timespec wait = {1, 0};
        nanosleep(&wait, nullptr);
#endif
    }
}

// The first crash writes out the transcript and its report; true for it. Another thread that
// crashes meanwhile waits; the same thread crashing again in its handler goes on to the end.
bool firstCrash() {
    if (inHandler) return false;
    inHandler = true;
    if (crashes.fetch_add(1) != 0) waitForTheEnd();
    return true;
}

void writeOut() {
    Transcript* transcript = guarded.load();
    if (transcript != nullptr) transcript->writeOutAfterCrash();
}

#if defined(_WIN32)

const char* exceptionName(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
            return "access violation";
        case EXCEPTION_ILLEGAL_INSTRUCTION:
            return "illegal instruction";
        case EXCEPTION_STACK_OVERFLOW:
            return "stack overflow";
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
            return "integer division by zero";
        case EXCEPTION_PRIV_INSTRUCTION:
            return "privileged instruction";
        case EXCEPTION_BREAKPOINT:
            return "breakpoint";
        case EXCEPTION_IN_PAGE_ERROR:
            return "in-page error";
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
            return "array bounds exceeded";
        default:
            return "exception";
    }
}

LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;

LONG WINAPI onException(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    if (firstCrash()) {
        writeOut();
        Report report;
        report.text("rokhost: crash: exception ")
            .hex(code)
            .text(" (")
            .text(exceptionName(code))
            .text(")")
            .where()
            .writeTo(2);
    }
    // The process ends with the exception code as its exit code.
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

void (*previousAbort)(int) = SIG_DFL;

extern "C" void onAbort(int signal) {
    if (firstCrash()) {
        writeOut();
        Report report;
        report.text("rokhost: crash: abort").where().writeTo(2);
    }
    std::signal(signal, SIG_DFL);
    std::_Exit(3);  // as abort() ends a program on Windows
}

#else

const struct {
    int number;
    const char* name;
} kSignals[] = {{SIGSEGV, "SIGSEGV (segmentation fault)"},
                {SIGILL, "SIGILL (illegal instruction)"},
                {SIGFPE, "SIGFPE (arithmetic error)"},
                {SIGABRT, "SIGABRT (abort)"},
                {SIGBUS, "SIGBUS (bus error)"}};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction previousActions[kSignalCount];
stack_t previousStack;
void* ownStack = nullptr;
constexpr std::size_t kStackSize = std::size_t{256} * 1024;

extern "C" void onSignal(int signal) {
    if (firstCrash()) {
        writeOut();
        Report report;
        report.text("rokhost: crash: signal ");
        const char* name = nullptr;
        for (const auto& known : kSignals)
            if (known.number == signal) name = known.name;
        if (name != nullptr)
            report.text(name);
        else
            report.number(static_cast<unsigned long>(signal));
        report.where().writeTo(2);
    }
    // Ends by the signal itself: the default action, raised again when the handler returns
    // (the fault comes back) or at once for a signal that was sent.
    struct sigaction fallBack = {};
    fallBack.sa_handler = SIG_DFL;
    sigemptyset(&fallBack.sa_mask);
    sigaction(signal, &fallBack, nullptr);
    raise(signal);
}

#endif

}  // namespace

void noteScene(const std::string& name) {
    sceneNamed.store(false);
    const std::size_t length = name.size() < sizeof sceneName ? name.size() : sizeof sceneName - 1;
    std::memcpy(sceneName, name.data(), length);
    sceneName[length] = '\0';
    sceneNamed.store(!name.empty());
}

// Noted on every command: plain stores, ordered for a handler on this thread by the fences (a
// locked store here cost the host a quarter of its time on a scene of spawns).
void noteCommand(const char* word, long line) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    commandLine.store(line, std::memory_order_relaxed);
    commandWord.store(word, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

CrashGuard::CrashGuard(Transcript& transcript) {
    guarded.store(&transcript);
#if defined(_WIN32)
    previousFilter = SetUnhandledExceptionFilter(onException);
    previousAbort = std::signal(SIGABRT, onAbort);
#else
    // A stack of the handler's own, for a crash that is a stack overflow.
    ownStack = std::malloc(kStackSize);
    if (ownStack != nullptr) {
        stack_t stack = {};
        stack.ss_sp = ownStack;
        stack.ss_size = kStackSize;
        if (sigaltstack(&stack, &previousStack) != 0) {
            std::free(ownStack);
            ownStack = nullptr;
        }
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i].number, &action, &previousActions[i]);
#endif
}

CrashGuard::~CrashGuard() {
#if defined(_WIN32)
    std::signal(SIGABRT, previousAbort);
    SetUnhandledExceptionFilter(previousFilter);
#else
    for (std::size_t i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i].number, &previousActions[i], nullptr);
    if (ownStack != nullptr) {
        sigaltstack(&previousStack, nullptr);
        std::free(ownStack);
        ownStack = nullptr;
    }
#endif
    guarded.store(nullptr);
    commandWord.store(nullptr);
}

}  // namespace crash
