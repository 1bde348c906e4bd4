// A broken plug-in: its CreateCustomDynamic crashes (a write through a null pointer).
#include "rokQObjClass.h"

namespace {

class crashingClass : public rokCustomClass {
public:
    rokLong CreateCustomDynamic(float* const) override {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
        return 0;
    }
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/crash_dynamic.cpp", 18) crashingClass;
}
