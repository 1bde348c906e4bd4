// A broken plug-in: each spawn spaces its dots by the length of a string parameter, so an
// empty pattern divides by zero.
#include <cstring>
#include <new>

#include "rokQObjClass.h"

namespace {

class patternClass : public rokCustomClass {
public:
    patternClass() { AddParam(new (std::nothrow) rokParam("pattern", pattern, -1)); }
    rokLong CreateCustomDynamic(float* const) override {
        volatile int length = static_cast<int>(std::strlen(pattern));
        int spacing = 1000 / length;
        return spacing > 0 ? 0 : ROK_E_FAIL;
    }
    char pattern[32] = "dots";
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/empty_string.cpp", 24) patternClass;
}
