// A sound plug-in: each spawn sets the x87 unit to single precision for its sums, as some
// engines' code does, and puts the control word back before it returns.
#include <new>

#include "rokQObjClass.h"

namespace {

class precisionClass : public rokCustomClass {
public:
    precisionClass() { AddParam(new (std::nothrow) rokParam("size", &size, -1)); }
    rokLong CreateCustomDynamic(float* const) override {
#if defined(__i386__) || defined(__x86_64__)
        unsigned short saved = 0;
        __asm__ __volatile__("fnstcw %0" : "=m"(saved));
        unsigned short single = static_cast<unsigned short>(saved & ~0x0300u);
        __asm__ __volatile__("fldcw %0" : : "m"(single));
        volatile float sum = size * 2.0f;
        (void)sum;
        __asm__ __volatile__("fldcw %0" : : "m"(saved));
#endif
        return 0;
    }
    float size = 1;
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/fpu_restored.cpp", 30) precisionClass;
}
