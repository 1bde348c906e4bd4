// A broken plug-in: every other class registers its parameters in the other order, so that a
// saved file applied to a fresh class does not save the same again.
#include <new>
#include <utility>

#include "rokQObjClass.h"

namespace {

int made = 0;

class flipClass : public rokCustomClass {
public:
    flipClass() {
        rokParam* first = new (std::nothrow) rokParam("first", &a, -1);
        rokParam* second = new (std::nothrow) rokParam("second", &b, -1);
        sortOnCreate = false;
        if (++made % 2 == 0) std::swap(first, second);
        AddParam(first);
        AddParam(second);
    }
    int32_t a = 1, b = 2;
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/no_roundtrip.cpp", 28) flipClass;
}
