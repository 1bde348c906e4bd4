// A plug-in that forgets a tracked block: the reference host must report it.
#include "rokQObjClass.h"

namespace {

class leakyClass : public rokCustomClass {
public:
    leakyClass() { TrackedAlloc(16, "tests/plugins/leaky.cpp", 10); }  // never released
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/leaky.cpp", 18) leakyClass;
}
