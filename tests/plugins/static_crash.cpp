// A broken plug-in that takes itself to be loaded once a process: its first load takes a
// buffer and notes in an engine variable that it has; a later load finds the note and takes
// none. A static object's destructor, run at each unload, writes an end mark into the buffer:
// through null from the second unload on.
#include "qvObj.h"
#include "rokQObjClass.h"

namespace {

char storage[64];

struct Scratch {
    char* buffer = nullptr;
    Scratch() {
        rokLong loads = rokQObj_AllocVar("static_crash.loads", 0);
        if (rokQObj_GetVar(loads) == 0) buffer = storage;
        rokQObj_SetVar(loads, rokQObj_GetVar(loads) + 1);
    }
    ~Scratch() {
        char* volatile target = buffer;
        *target = 0;
    }
};

Scratch scratch;

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/static_crash.cpp", 30) rokCustomClass;
}
