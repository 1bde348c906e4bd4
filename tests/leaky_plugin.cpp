// A plug-in that forgets a tracked block: the reference host must report it.
#include "rokQObjClass.h"

namespace {

class leakyClass : public rokCustomClass {
public:
    leakyClass() { TrackedAlloc(16, "tests/leaky_plugin.cpp", 10); }  // never released
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/leaky_plugin.cpp", 18) leakyClass;
}
