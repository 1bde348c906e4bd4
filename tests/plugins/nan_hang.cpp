// A broken plug-in: each spawn steps up to its speed, clamped to 0..8; a NaN speed passes the
// clamp and the steps never reach it.
#include <algorithm>
#include <new>

#include "rokQObjClass.h"

namespace {

class stepClass : public rokCustomClass {
public:
    stepClass() { AddParam(new (std::nothrow) rokParam("speed", &speed, -1)); }
    rokLong CreateCustomDynamic(float* const) override {
        float target = std::min(std::max(speed, 0.0f), 8.0f);
        volatile float step = 0;
        while (!(step >= target)) step = step + 0.25f;
        return 0;
    }
    float speed = 1;
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/nan_hang.cpp", 25) stepClass;
}
