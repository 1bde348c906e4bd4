// The pulse lamp: three parameters of three kinds, and one light for each dynamic instance.
#include "pulseLamp.h"

#include <new>

#include "qvEffect.h"

namespace {

// Where the factory's allocation is reported to the host's leak tracker: this file, relative
// to the project, at the line of the new (__LINE__).
constexpr char kFactorySite[] = "src/pulseLamp.cpp";

}  // namespace

pulseLampClass::pulseLampClass() : lift(2.5f), beats(750), tint(0xFFFF8040u) {
    // Each record is bound to its field; the class owns the records from here on.
    AddParam(new (std::nothrow) rokParam("lift", &lift, -1));
    AddParam(new (std::nothrow) rokParam("beats", &beats, -1));
    AddParam(new (std::nothrow) rokParam("tint", &tint, -1));
}

rokLong pulseLampClass::CreateCustomDynamic(float* const instance) {
    const float position[3] = {instance[0], instance[1] + lift, instance[2]};
    rokQEffect_OmniLight(position, 10.0f, 10.0f, beats, beats / 2, tint, 1);
    return 0;
}

extern "C" rokCustomClass* CreateObjClass() { return new (kFactorySite, __LINE__) pulseLampClass; }
