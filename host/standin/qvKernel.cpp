// Stand-in qvKernel: the console, and the record of every host call.
#include "qvKernel.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvStandin.h"

namespace {

// A call record whose room is left as it is when made: qvRecord_Add fills what is read.
struct RecordSlot {
    qvCall call;
    RecordSlot() {}  // NOLINT: no zero-fill of the text's room
};

// The console: the latest text in memory, and all before it in a temporary file of its own,
// so that what the stand-in holds stays flat however much is printed. Where no temporary file
// can be made, everything stays in memory.
constexpr std::size_t kConsoleHeld = std::size_t{64} * 1024;  // spilled to the file past this

struct KernelState {
    std::vector<RecordSlot> calls;
    std::string console;         // the text after what the file holds
    std::FILE* spill = nullptr;  // the text before it, or none
    bool spillFailed = false;    // no file could be made: all stays in console
    std::string whole;           // the whole text, made when asked for and a file holds some
    bool echo = true;
};

KernelState& state() {
    static KernelState* kernel = new KernelState;  // lives as long as the process
    return *kernel;
}

void appendConsole(KernelState& kernel, const char* text, std::size_t size) {
    if (kernel.console.size() + size > kConsoleHeld && !kernel.spillFailed) {
        if (kernel.spill == nullptr) kernel.spill = std::tmpfile();
        if (kernel.spill != nullptr && std::fwrite(kernel.console.data(), 1, kernel.console.size(),
                                                   kernel.spill) == kernel.console.size()) {
            kernel.console.clear();
            if (size > kConsoleHeld && std::fwrite(text, 1, size, kernel.spill) == size) return;
        } else {
            kernel.spillFailed = true;  // from now on, in memory; what the file took stays there
        }
    }
    kernel.console.append(text, size);
}

// Hands the whole console to reader, the file's part in blocks, then the part in memory.
void readConsole(KernelState& kernel, qvConsoleReader reader, void* context) {
    if (kernel.spill != nullptr) {
        std::fflush(kernel.spill);
        std::rewind(kernel.spill);
        char block[16384];
        std::size_t got;
        while ((got = std::fread(block, 1, sizeof block, kernel.spill)) > 0)
            reader(block, got, context);
        std::fseek(kernel.spill, 0, SEEK_END);
    }
    if (!kernel.console.empty()) reader(kernel.console.data(), kernel.console.size(), context);
}

void appendToString(const char* bytes, std::size_t count, void* context) {
    static_cast<std::string*>(context)->append(bytes, count);
}

}  // namespace

extern "C" {

int qvRecord_On = 1;

rokLong rokConsole_Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);

    KernelState& kernel = state();
    if (kernel.echo) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    appendConsole(kernel, text.data(), text.size());
    if (qvRecording()) {
        qvCall call;
        qvClearCall(call);
        call.kind = QV_CALL_PRINT;
        qvCopyCut(call.text, sizeof call.text, text.c_str());
        qvRecord_Add(&call);
    }
    return length;
}

void qvRecord_Add(const qvCall* call) {
    if (qvRecord_On == 0 || call == nullptr) return;
    // The text is copied to its terminator only: a record is mostly room for a long text.
    state().calls.emplace_back();
    qvCall& kept = state().calls.back().call;
    std::memcpy(&kept, call, offsetof(qvCall, text));
    qvCopyCut(kept.text, sizeof kept.text, call->text);
}
int32_t qvRecord_Count() { return static_cast<int32_t>(state().calls.size()); }
const qvCall* qvRecord_At(int32_t index) {
    auto& calls = state().calls;
    if (index < 0 || static_cast<std::size_t>(index) >= calls.size()) return nullptr;
    return &calls[static_cast<std::size_t>(index)].call;
}
void qvRecord_Clear() {
    // The room stays for the next command's calls, unless a burst of calls made it large.
    auto& calls = state().calls;
    if (calls.capacity() > 4096)
        std::vector<RecordSlot>().swap(calls);
    else
        calls.clear();
}
void qvRecord_SetEnabled(int on) { qvRecord_On = on != 0 ? 1 : 0; }
int qvRecord_Enabled() { return qvRecord_On; }
const char* qvKernel_ConsoleText() {
    KernelState& kernel = state();
    if (kernel.spill == nullptr) return kernel.console.c_str();
    kernel.whole.clear();
    readConsole(kernel, appendToString, &kernel.whole);
    return kernel.whole.c_str();
}
void qvKernel_ReadConsole(qvConsoleReader reader, void* context) {
    if (reader != nullptr) readConsole(state(), reader, context);
}
void qvKernel_ClearConsole() {
    KernelState& kernel = state();
    // The room stays for the next text, unless a long text made it large.
    if (kernel.console.capacity() > kConsoleHeld * 2) std::string().swap(kernel.console);
    kernel.console.clear();
    std::string().swap(kernel.whole);
    if (kernel.spill != nullptr) std::fclose(kernel.spill);  // the file goes with its close
    kernel.spill = nullptr;
    kernel.spillFailed = false;
}
std::size_t qvKernel_ConsoleMemory() {
    const KernelState& kernel = state();
    return kernel.console.capacity() + kernel.whole.capacity();
}
void qvKernel_SetEcho(int on) { state().echo = on != 0; }

}  // extern "C"
