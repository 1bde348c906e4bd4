// A broken plug-in: its first spawn sets the x87 unit to single precision for its sums and
// leaves it so, which changes every later computation of the host.
#include <new>

#include "rokQObjClass.h"

namespace {

class precisionClass : public rokCustomClass {
public:
    precisionClass() { AddParam(new (std::nothrow) rokParam("size", &size, -1)); }
    rokLong CreateCustomDynamic(float* const) override {
#if defined(__i386__) || defined(__x86_64__)
        unsigned short control = 0;
        __asm__ __volatile__("fnstcw %0" : "=m"(control));
        control = static_cast<unsigned short>(control & ~0x0300u);  // 24-bit precision
        __asm__ __volatile__("fldcw %0" : : "m"(control));
#endif
        return 0;
    }
    float size = 1;
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/fpu_left.cpp", 27) precisionClass;
}
