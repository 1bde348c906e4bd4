// A broken plug-in: its load-time code ends the process that loads it, with status 0.
#include <cstdlib>

#include "rokQObjClass.h"

namespace {

class quietClass : public rokCustomClass {};

struct EndsAtLoad {
    EndsAtLoad() { std::exit(0); }
};
const EndsAtLoad kEndsAtLoad;

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/exit_at_load.cpp", 18) quietClass;
}
