// A broken plug-in: its load-time code sleeps for a minute, far past a short time limit.
#ifdef _WIN32
#include <windows.h>  // before the framework's headers, which define E_FAIL only when it is not
#else
#include <unistd.h>
#endif

#include "rokQObjClass.h"

namespace {

class quietClass : public rokCustomClass {};

struct SleepsAtLoad {
    SleepsAtLoad() {
#ifdef _WIN32
        Sleep(60000);
#else
        sleep(60);
#endif
    }
};
const SleepsAtLoad kSleepsAtLoad;

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/sleep_at_load.cpp", 28) quietClass;
}
