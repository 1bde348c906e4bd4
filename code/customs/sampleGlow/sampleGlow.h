// sampleGlow.h: a small sample plug-in on the framework, for plug-in authors to start from.
// Its custom class spawns a soft glow above each dynamic instance. The host owns the class
// object that CreateObjClass returns and deletes it through its virtual destructor.
#ifndef SAMPLE_GLOW_H
#define SAMPLE_GLOW_H

#include <cstdint>

#include "rokQObjClass.h"

class sampleGlowClass : public rokCustomClass {
public:
    sampleGlowClass();
    sampleGlowClass(const sampleGlowClass&) = delete;
    sampleGlowClass& operator=(const sampleGlowClass&) = delete;

    // Slot 30. One light at the instance's position plus offset. Always 0.
    rokLong CreateCustomDynamic(float* const instance) override;

    float offset[3];   // added to the instance's position
    int32_t pulse[2];  // duration and fade of the light
    char label[32];    // a name for level designers
    uint32_t tint;     // the light's colour
    int32_t mode;      // 0 soft, 1 hard: shown through its own formatter
};

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass();

#endif  // SAMPLE_GLOW_H
