// The host calls of a command and the final report, as transcript lines.
#include "scene/report.h"

namespace scene {

namespace {

void writeEffectCall(Transcript& transcript, const HostCall& made) {
    const qvCall& call = *made.call;
    TranscriptLine shown = transcript.detail();
    shown << "  effect OmniLight " << settings(call.light);
    // A null address means the effect gave no light, so there is no number or entity to show and
    // the line ends here.
    if (call.address == nullptr) {
        shown << " -> null";
        return;
    }
    shown << " -> light " << call.number;
    // The light's entity may be absent even though the call returned an address; the line then
    // stops after the number.
    if (made.light != nullptr)
        shown << ", word1 " << hex8(made.light->entity[1]) << ", word13 " << made.light->entity[13];
}

}  // namespace

// The order matters: block numbers are given out as allocations are met, and a release can be
// matched only after its allocation has been written.
void CallReport::write(Transcript& transcript, const std::vector<HostCall>& calls) {
    for (const HostCall& made : calls) writeOne(transcript, made);
}

// Turns one recorded call into one line. The block numbers live in the report object rather than
// in this call, so a block allocated in one command and released in a later one keeps its number,
// provided the same CallReport writes both.
void CallReport::writeOne(Transcript& transcript, const HostCall& made) {
    const qvCall& call = *made.call;
    switch (call.kind) {
        case QV_CALL_PRINT:
            transcript.detail() << "  console \"" << escaped(call.text) << "\"";
            return;
        case QV_CALL_OMNI_LIGHT:
            writeEffectCall(transcript, made);
            return;
        case QV_CALL_MEM_ALLOC: {
            // Numbers stand in for addresses, which can differ from run to run. If nextBlock_ is
            // 3, this block is shown as 3 and the following allocation gets 4.
            int number = nextBlock_++;
            blockNumbers_[call.address] = number;
            transcript.detail() << "  leak tracker: block " << number << " allocated at "
                                << escaped(call.text) << ":" << call.line;
            return;
        }
        case QV_CALL_MEM_ALLOC_FAILED:
            transcript.detail() << "  leak tracker: " << call.number
                                << " bytes could not be allocated at " << escaped(call.text) << ":"
                                << call.line;
            return;
        case QV_CALL_MEM_FREE: {
            // An address without an entry was either never seen as an allocation or has been
            // released already; both are written as an unknown block.
            auto found = blockNumbers_.find(call.address);
            if (found == blockNumbers_.end()) {
                transcript.detail() << "  leak tracker: an unknown block released";
                return;
            }
            transcript.detail() << "  leak tracker: block " << found->second << " released";
            // Forgetting the address lets a later allocation at the same place get a fresh number.
            blockNumbers_.erase(found);
            return;
        }
        case QV_CALL_ALLOC_VAR:
            transcript.detail() << "  variable " << escaped(call.text) << " allocated -> handle "
                                << call.handle;
            return;
        case QV_CALL_SET_VAR:
            transcript.detail() << "  variable " << escaped(call.text) << " set to " << call.value;
            return;
        case QV_CALL_GET_VAR:
            transcript.detail() << "  variable " << escaped(call.text) << " read: " << call.value;
            return;
        case QV_CALL_DYNAMIC_EVENT:
            transcript.detail() << "  world CreateCustomDynamicEvent";
            return;
        // A kind without a case of its own still leaves a line, with its number, so no call drops
        // out of the transcript.
        default:
            transcript.detail() << "  host call of kind " << call.kind;
            return;
    }
}

void writeLights(Transcript& transcript, const KeptLights& kept) {
    transcript.line() << "== lights: " << kept.count << " kept, " << kept.made << " made";
    // The kept lights are numbered from the serial of the first one kept, not from 1: if that is
    // 3, two kept lights are shown as 3 and 4.
    int64_t serial = kept.firstSerial();
    for (const qvLight& light : kept.lights) {
        TranscriptLine shown = transcript.detail();
        shown << "light " << serial++ << ": " << settings(light) << " word1 "
              << hex8(light.entity[1]) << " word13 " << light.entity[13];
        // Tests a single bit of word 1: 0x00300000 has it and is marked, 0x00200000 does not.
        if (light.entity[1] & 0x00100000u) shown << " non-local";
    }
}

// Lists the blocks still held with the place each came from, then the count of unknown releases if
// there were any. Whether the closing line appears is decided by the report's own clean().
void writeLeaks(Transcript& transcript, const LeakReport& leaks) {
    transcript.line() << "== leaks";
    for (const qvLeak& leak : leaks.outstanding)
        transcript.line() << "outstanding block from " << escaped(leak.file) << ":" << leak.line;
    if (leaks.unknownReleases > 0)
        transcript.line() << leaks.unknownReleases << " release(s) of blocks the tracker never saw";
    if (leaks.clean()) transcript.line() << "no leaks";
}

}  // namespace scene
