// A broken plug-in: each spawn looks its radius up in a table of rings that has no entry for a
// negative radius, and writes through the null entry.
#include <new>

#include "rokQObjClass.h"

namespace {

class ringClass : public rokCustomClass {
public:
    ringClass() { AddParam(new (std::nothrow) rokParam("radius", &radius, -1)); }
    rokLong CreateCustomDynamic(float* const) override {
        int* volatile ring = radius < 0 ? nullptr : rings;
        ring[0] += 1;
        return 0;
    }
    float radius = 5;
    int rings[4] = {};
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/negative_value.cpp", 24) ringClass;
}
