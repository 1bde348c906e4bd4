// A broken plug-in: two parameters whose names differ only in letter case.
#include <new>

#include "rokQObjClass.h"

namespace {

class twinsClass : public rokCustomClass {
public:
    twinsClass() {
        AddParam(new (std::nothrow) rokParam("Glow", &upper, -1));
        AddParam(new (std::nothrow) rokParam("glow", &lower, -1));
    }
    int32_t upper = 1, lower = 2;
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/case_twins.cpp", 20) twinsClass;
}
