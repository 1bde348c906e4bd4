// Stand-in qvEffect: makes and keeps one record per omni light, and fails on request.
#include "qvEffect.h"

#include <cstring>
#include <deque>

#include "qvStandin.h"

// Turns each light call into a qvLight kept in one process-wide state, or into a null result while
// requested failures remain. The pointer a plug-in gets leads into the kept record itself, so what
// it writes there shows through the lookup functions, and it holds only until that light is
// dropped or the state is reset. With recording on, both outcomes are also reported as a call. The
// qvEffect_ functions set how later calls behave and find kept lights by place or serial.
struct rokQEntityRef {
    uint32_t words[QV_ENTITY_WORDS];
};

namespace {

struct EffectState {
    std::deque<qvLight> lights;  // a deque keeps each record where it is while others come
    int32_t failuresAhead = 0;
    int32_t keepLimit = 0;
    int64_t made = 0;
    uint32_t initialWords[QV_ENTITY_WORDS] = {};
};

EffectState& state() {
    static EffectState* effect = new EffectState;  // lives as long as the process
    return *effect;
}

}  // namespace

extern "C" {

rokQEntityRef* rokQEffect_OmniLight(const float* position, float radius, float height,
                                    rokLong duration, rokLong fade, rokULong color, int replicate) {
    EffectState& effect = state();
    qvLight light{};
    for (int i = 0; i < 3; ++i) light.position[i] = position[i];
    light.radius = radius;
    light.height = height;
    light.duration = duration;
    light.fade = fade;
    light.color = color;
    light.replicate = replicate;
    std::memcpy(light.entity, effect.initialWords, sizeof light.entity);
    rokQEntityRef* entity = nullptr;
    // A failed call leaves `made` alone, so serials have no gaps, which qvEffect_LightBySerial
    // relies on.
    if (effect.failuresAhead > 0) {
        --effect.failuresAhead;
    } else {
        // The oldest light makes room before the new one goes in: at a limit of 2, lights 1 and 2
        // become 2 and 3. Removing from a deque's front leaves pointers to the other lights valid.
        if (effect.keepLimit > 0 && static_cast<int32_t>(effect.lights.size()) >= effect.keepLimit)
            effect.lights.pop_front();
        effect.lights.push_back(light);
        ++effect.made;
        entity = reinterpret_cast<rokQEntityRef*>(effect.lights.back().entity);
    }
    if (qvRecording()) {
        qvCall call;
        qvClearCall(call);
        call.kind = QV_CALL_OMNI_LIGHT;
        call.light = light;
        call.number = entity != nullptr ? static_cast<uint32_t>(effect.made) : 0;
        call.address = entity;
        qvRecord_Add(&call);
    }
    return entity;
}

void qvEffect_FailNext(int32_t count) { state().failuresAhead = count > 0 ? count : 0; }
int32_t qvEffect_LightCount() { return static_cast<int32_t>(state().lights.size()); }
const qvLight* qvEffect_LightAt(int32_t index) {
    auto& lights = state().lights;
    if (index < 0 || static_cast<std::size_t>(index) >= lights.size()) return nullptr;
    return &lights[static_cast<std::size_t>(index)];
}
void qvEffect_SetInitialWords(const uint32_t* words) {
    if (words != nullptr)
        std::memcpy(state().initialWords, words, sizeof state().initialWords);
    else
        std::memset(state().initialWords, 0, sizeof state().initialWords);
}
const qvLight* qvEffect_LightBySerial(int64_t serial) {
    EffectState& effect = state();
    // Kept lights are the last ones made, in order: with 10 made and 4 kept, `first` is 7 and
    // serial 8 is at index 1. With none kept, `first` is one past `made`, so every serial gives
    // null.
    int64_t first = effect.made - static_cast<int64_t>(effect.lights.size()) + 1;
    if (serial < first || serial > effect.made) return nullptr;
    return &effect.lights[static_cast<std::size_t>(serial - first)];
}
void qvEffect_SetKeepLimit(int32_t limit) { state().keepLimit = limit > 0 ? limit : 0; }
int64_t qvEffect_LightsMade() { return state().made; }
void qvEffect_Reset() {
    EffectState& effect = state();
    std::deque<qvLight>().swap(effect.lights);
    effect.failuresAhead = 0;
    effect.keepLimit = 0;
    effect.made = 0;
    std::memset(effect.initialWords, 0, sizeof effect.initialWords);
}

}  // extern "C"
