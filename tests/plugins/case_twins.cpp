// A broken plug-in: two parameters whose names differ only in letter case, and two whose
// names of 70 characters differ only after their 63rd, where the framework cuts them.
#include <new>
#include <string>

#include "rokQObjClass.h"

namespace {

class twinsClass : public rokCustomClass {
public:
    twinsClass() {
        AddParam(new (std::nothrow) rokParam("Glow", &upper, -1));
        AddParam(new (std::nothrow) rokParam("glow", &lower, -1));
        std::string stem(63, 't');
        AddParam(new (std::nothrow) rokParam((stem + "_first").c_str(), &first, -1));
        AddParam(new (std::nothrow) rokParam((stem + "_other").c_str(), &other, -1));
    }
    int32_t upper = 1, lower = 2, first = 3, other = 4;
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/case_twins.cpp", 25) twinsClass;
}
