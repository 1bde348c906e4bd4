// A broken plug-in: its first CreateCustomDynamic starts a thread that crashes (an illegal
// instruction) a while later, while the host goes on with the scene. The wait, in
// milliseconds, is ROK_CRASH_AFTER_MS (50 when unset); "never" keeps the thread asleep.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "rokQObjClass.h"

namespace {

void crashLater() {
    const char* after = std::getenv("ROK_CRASH_AFTER_MS");
    if (after != nullptr && std::strcmp(after, "never") == 0) return;
    const long wait = after != nullptr ? std::strtol(after, nullptr, 10) : 50;
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    __builtin_trap();
}

class threadCrashClass : public rokCustomClass {
public:
    rokLong CreateCustomDynamic(float* const) override {
        if (!started_) std::thread(crashLater).detach();
        started_ = true;
        return 0;
    }

private:
    bool started_ = false;
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/thread_crash.cpp", 38) threadCrashClass;
}
