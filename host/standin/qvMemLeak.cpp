// Stand-in qvMemLeak: keeps the outstanding tracked blocks with their sites.
#include "qvMemLeak.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "qvStandin.h"

namespace {

// Enters each reported allocation in a map under its address, with its site and a rising order
// number, and erases it when its release is reported; what remains is outstanding. Reports read
// the blocks by age through a list of map iterators, built on the first request after a change.
// Whatever changes the map must clear `ordered`, since an erased entry leaves a dangling iterator
// in that list.
struct Outstanding {
    uint64_t order;
    std::string file;
    int32_t line;
};

using Block = std::map<const void*, Outstanding>::const_iterator;

struct LeakState {
    std::map<const void*, Outstanding> blocks;
    uint64_t nextOrder = 0;
    int32_t unknownFrees = 0;
    // The blocks oldest first, made when asked for and dropped at any change, so that a
    // report that walks every block sorts them once.
    std::vector<Block> oldestFirst;
    bool ordered = false;
};

const std::vector<Block>& oldestFirst(LeakState& leaks) {
    if (leaks.ordered) return leaks.oldestFirst;
    leaks.oldestFirst.clear();
    leaks.oldestFirst.reserve(leaks.blocks.size());
    for (Block it = leaks.blocks.begin(); it != leaks.blocks.end(); ++it)
        leaks.oldestFirst.push_back(it);
    // The map runs by address, so age has to come from the order numbers: entries numbered 4, 1
    // and 2 come out as 1, 2, 4.
    std::sort(leaks.oldestFirst.begin(), leaks.oldestFirst.end(),
              [](Block a, Block b) { return a->second.order < b->second.order; });
    leaks.ordered = true;
    return leaks.oldestFirst;
}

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
    leaks.ordered = false;
    // An address reported again without a release replaces its entry: the count stays the same and
    // the block becomes the youngest.
    leaks.blocks[block] =
        Outstanding{leaks.nextOrder++, siteFile != nullptr ? siteFile : "", siteLine};
    return 1;
}

// There is no block to track, so a failed allocation leaves at most a call record.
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
    state().ordered = false;
    // erase gives 0 for an address that is not held, such as one released twice, and that release
    // is counted as unknown.
    if (state().blocks.erase(block) == 0) ++state().unknownFrees;
    return 1;
}

int32_t qvMemLeak_OutstandingCount() { return static_cast<int32_t>(state().blocks.size()); }

int qvMemLeak_OutstandingAt(int32_t index, qvLeak* leak) {
    LeakState& leaks = state();
    if (leak == nullptr || index < 0 || static_cast<std::size_t>(index) >= leaks.blocks.size())
        return 0;
    Block it = oldestFirst(leaks)[static_cast<std::size_t>(index)];
    leak->address = it->first;
    leak->line = it->second.line;
    qvCopyCut(leak->file, sizeof leak->file, it->second.file.c_str());
    return 1;
}

int32_t qvMemLeak_UnknownFreeCount() { return state().unknownFrees; }

void qvMemLeak_Reset() {
    // nextOrder runs on past a reset, as only the comparison between held blocks matters.
    state().blocks.clear();
    state().ordered = false;
    state().unknownFrees = 0;
}

}  // extern "C"
