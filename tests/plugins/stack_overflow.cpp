// A broken plug-in: its CreateCustomDynamic recurses without end, so that the process runs out
// of stack in the hook.
#include "rokQObjClass.h"

namespace {

volatile int depthLimit = 1 << 30;  // never reached: the stack ends first

// Each frame holds a kilobyte the next one reads, so that no call can be made a loop.
int deeper(const volatile char* above, int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(above[0] + 1);
    frame[sizeof frame - 1] = frame[0];
    if (depth >= depthLimit) return frame[0];
    return deeper(frame, depth + 1) + frame[sizeof frame - 1];
}

class overflowingClass : public rokCustomClass {
public:
    rokLong CreateCustomDynamic(float* const) override {
        const volatile char start[1] = {0};
        return deeper(start, 0);
    }
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/stack_overflow.cpp", 28) overflowingClass;
}
