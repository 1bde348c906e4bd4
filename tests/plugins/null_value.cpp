// A plug-in with records bound to no value (a null value pointer, which the framework accepts)
// beside one bound to a field: the host must refuse to write through the null ones.
#include <new>

#include "rokQObjClass.h"

namespace {

class nullValueClass : public rokCustomClass {
public:
    nullValueClass() {
        AddParam(new (std::nothrow) rokParam("bound", PARAM_INT, &bound, -1));
        AddParam(new (std::nothrow) rokParam("unbound", PARAM_INT, nullptr, -1));
        AddParam(new (std::nothrow) rokParam("unbound_text", PARAM_STRING, nullptr, -1));
    }
    int32_t bound = 1;
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/null_value.cpp", 23) nullValueClass;
}
