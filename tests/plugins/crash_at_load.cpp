// A broken plug-in: its load-time code traps (an illegal instruction) in the process that
// loads it.
#include "rokQObjClass.h"

namespace {

class quietClass : public rokCustomClass {};

struct CrashesAtLoad {
    CrashesAtLoad() { __builtin_trap(); }
};
const CrashesAtLoad kCrashesAtLoad;

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/crash_at_load.cpp", 17) quietClass;
}
