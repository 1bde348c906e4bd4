// scene/report.h: what the stand-in host saw, written into the transcript: the host calls of
// each command, and at the end the lights the effect library holds and the leak tracker's
// report. Everything here takes its calls, lights and leaks as data, collected by the runner
// from the stand-in; the records stay owned by the stand-in.
#ifndef ROK_SCENE_REPORT_H
#define ROK_SCENE_REPORT_H

#include <cstdint>
#include <map>
#include <vector>

#include "qvStandin.h"
#include "transcript.h"

namespace scene {

// One call the plug-in made of the host, as the stand-in recorded it.
struct HostCall {
    const qvCall* call;    // owned by the stand-in; valid until its record is cleared
    const qvLight* light;  // an effect call's light as the effect library keeps it now, or null
};

// Writes host calls, one line each. Allocated blocks are numbered from 1 in the order the
// report sees them, so that their releases can name them.
class CallReport {
public:
    void write(Transcript& transcript, const std::vector<HostCall>& calls);

private:
    void writeOne(Transcript& transcript, const HostCall& made);
    std::map<const void*, int> blockNumbers_;
    int nextBlock_ = 1;
};

// A spawn that left no light: where its light would have been, and why, as far as the host
// saw it.
struct LostSpawn {
    enum class Why {
        HeldBack,      // the plug-in made no effect call: at the instance's position + offset
        EffectFailed,  // the effect library gave no light: where the call asked for it
        Unrecorded,    // no light, the calls not recorded (--quiet): at position + offset
    };
    float position[3];
    Why why;
};

// The lights the effect library holds at the end, oldest first, and the spawns that made none.
struct KeptLights {
    int32_t count = 0;            // lights kept
    int64_t made = 0;             // lights made since the reset; the latest is serial `made`
    std::vector<qvLight> lights;  // their settings; empty when only counted
    std::vector<LostSpawn> lost;  // the first ones, at most kMostLostKept
    int64_t lostCount = 0;        // every one
    int64_t firstSerial() const { return made - count + 1; }
    static constexpr std::size_t kMostLostKept = 1000;
};

// "== lights: N kept, M made", then a line each (not under --quiet).
void writeLights(Transcript& transcript, const KeptLights& kept);

// The leak tracker's view at the end.
struct LeakReport {
    std::vector<qvLeak> outstanding;  // oldest first
    int32_t unknownReleases = 0;      // releases of blocks the tracker never saw
    bool clean() const { return outstanding.empty() && unknownReleases == 0; }
};

// "== leaks", then each leak, or "no leaks".
void writeLeaks(Transcript& transcript, const LeakReport& leaks);

}  // namespace scene

#endif  // ROK_SCENE_REPORT_H
