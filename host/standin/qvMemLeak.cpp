// Stand-in qvMemLeak: keeps the outstanding tracked blocks with their sites.
#include "qvMemLeak.h"

#include <map>
#include <string>

#include "qvStandin.h"

namespace {

struct Outstanding {
    uint64_t order;
    std::string file;
    int32_t line;
};

struct LeakState {
    std::map<const void*, Outstanding> blocks;
    uint64_t nextOrder = 0;
    int32_t unknownFrees = 0;
};

LeakState& state() {
    static LeakState* leaks = new LeakState;  // lives as long as the process
    return *leaks;
}

}  // namespace

extern "C" {

int rokMemLeak_Alloc(void* block, const char* siteFile, int siteLine) {
    if (qvRecording()) {
        qvCall call;
        qvClearCall(call);
        call.kind = QV_CALL_MEM_ALLOC;
        call.address = block;
        call.line = siteLine;
        qvCopyCut(call.text, sizeof call.text, siteFile);
        qvRecord_Add(&call);
    }
    LeakState& leaks = state();
    leaks.blocks[block] =
        Outstanding{leaks.nextOrder++, siteFile != nullptr ? siteFile : "", siteLine};
    return 1;
}

int rokMemLeak_AllocFailed(rokULong bytes, const char* siteFile, int siteLine) {
    if (qvRecording()) {
        qvCall call;
        qvClearCall(call);
        call.kind = QV_CALL_MEM_ALLOC_FAILED;
        call.number = bytes;
        call.line = siteLine;
        qvCopyCut(call.text, sizeof call.text, siteFile);
        qvRecord_Add(&call);
    }
    return 1;
}

int rokMemLeak_Free(void* block) {
    if (qvRecording()) {
        qvCall call;
        qvClearCall(call);
        call.kind = QV_CALL_MEM_FREE;
        call.address = block;
        qvRecord_Add(&call);
    }
    if (state().blocks.erase(block) == 0) ++state().unknownFrees;
    return 1;
}

int32_t qvMemLeak_OutstandingCount() { return static_cast<int32_t>(state().blocks.size()); }

int qvMemLeak_OutstandingAt(int32_t index, qvLeak* leak) {
    auto& blocks = state().blocks;
    if (leak == nullptr || index < 0 || static_cast<std::size_t>(index) >= blocks.size()) return 0;
    // Oldest first: rank the blocks by the order in which they were reported.
    std::map<uint64_t, std::pair<const void*, const Outstanding*>> byOrder;
    for (const auto& entry : blocks) byOrder[entry.second.order] = {entry.first, &entry.second};
    auto it = byOrder.begin();
    std::advance(it, index);
    leak->address = it->second.first;
    leak->line = it->second.second->line;
    qvCopyCut(leak->file, sizeof leak->file, it->second.second->file.c_str());
    return 1;
}

int32_t qvMemLeak_UnknownFreeCount() { return state().unknownFrees; }

void qvMemLeak_Reset() {
    state().blocks.clear();
    state().unknownFrees = 0;
}

}  // extern "C"
