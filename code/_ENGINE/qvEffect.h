// qvEffect.h: the host's effect library. Declarations only; qvEffect defines them.
// An entity record belongs to the host: a plug-in may write its words but never frees it.
#ifndef QV_EFFECT_H
#define QV_EFFECT_H

#include <cstdint>

#include "qvApi.h"
#include "rokTypes.h"

// The host's record of a created effect entity: at least 14 32-bit words, owned by the host.
struct rokQEntityRef;

constexpr int ROK_ENTITY_FLAGS_WORD = 1;       // second word: flag bits
constexpr int ROK_ENTITY_EXPLOSION_WORD = 13;  // fourteenth word: explosion ID
constexpr uint32_t ROK_ENTITY_NON_LOCAL = 0x00100000u;

extern "C" {
// Spawns an omni light; position points at three floats that live only during the call.
// Returns the host's entity record, or null when no light was made.
QV_EFFECT_API rokQEntityRef* rokQEffect_OmniLight(const float* position, float radius, float height,
                                                  rokLong duration, rokLong fade, rokULong color,
                                                  int replicate);
}

// The record's 32-bit words, for the two that a plug-in writes.
inline uint32_t* rokQEntityWords(rokQEntityRef* entity) {
    return reinterpret_cast<uint32_t*>(entity);
}

#endif  // QV_EFFECT_H
