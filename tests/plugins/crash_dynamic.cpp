// A broken plug-in: its CreateCustomDynamic crashes (an illegal instruction, which no sanitizer
// takes for its own report).
#include "rokQObjClass.h"

namespace {

class crashingClass : public rokCustomClass {
public:
    rokLong CreateCustomDynamic(float* const) override { __builtin_trap(); }
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/crash_dynamic.cpp", 18) crashingClass;
}
