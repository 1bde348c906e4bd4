// The sample plug-in: a custom class with parameters of several kinds.
#include "sampleGlow.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "qvEffect.h"

namespace {

// Site reported for the class object made by the factory: this file, at the line of the new.
constexpr char kFactorySiteFile[] = "code/customs/sampleGlow/sampleGlow.cpp";

// Text of the mode parameter.
void formatMode(char* out, void* value, int32_t) {
    std::snprintf(out, ROK_VALUE_TEXT_SIZE, "%s",
                  *static_cast<int32_t*>(value) != 0 ? "hard" : "soft");
}

}  // namespace

sampleGlowClass::sampleGlowClass()
    : offset{0.0f, 2.0f, 0.0f}, pulse{250, 750}, tint(0xFF40C0FFu), mode(0) {
    std::snprintf(label, sizeof label, "%s", "glow");
    AddParam(new (std::nothrow) rokParam("offset", PARAM_FLOAT3, offset, -1));
    AddParam(new (std::nothrow) rokParam("pulse", PARAM_INT2, pulse, -1));
    AddParam(new (std::nothrow) rokParam("label", label, -1));
    AddParam(new (std::nothrow) rokParam("tint", &tint, -1));
    AddParam(new (std::nothrow) rokParam("mode", PARAM_CUSTOMTEXT, &mode,
                                         reinterpret_cast<intptr_t>(&formatMode)));
}

rokLong sampleGlowClass::CreateCustomDynamic(float* const instance) {
    const float position[3] = {instance[0] + offset[0], instance[1] + offset[1],
                               instance[2] + offset[2]};
    // Any non-zero mode counts as hard, the same test as in formatMode, and halves the light:
    // radius and height are both 3 instead of 6.
    const float radius = mode != 0 ? 3.0f : 6.0f;
    rokQEffect_OmniLight(position, radius, radius, pulse[0], pulse[1], tint, 1);
    return 0;
}

extern "C" rokCustomClass* CreateObjClass() {
    return new (kFactorySiteFile, __LINE__) sampleGlowClass;
}
