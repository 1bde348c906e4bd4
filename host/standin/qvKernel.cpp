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

struct KernelState {
    std::vector<RecordSlot> calls;
    std::string console;
    bool echo = true;
};

KernelState& state() {
    static KernelState* kernel = new KernelState;  // lives as long as the process
    return *kernel;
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
    kernel.console += text;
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
const char* qvKernel_ConsoleText() { return state().console.c_str(); }
void qvKernel_ClearConsole() { state().console.clear(); }
void qvKernel_SetEcho(int on) { state().echo = on != 0; }

}  // extern "C"
