// A plug-in whose factory gives a class on its first call, null on its second, and so on, as
// a factory does when memory runs out.
#include "rokQObjClass.h"

namespace {

int calls = 0;

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    if (++calls % 2 == 0) return nullptr;
    return new ("tests/plugins/every_other_null.cpp", 14) rokCustomClass;
}
