// A broken plug-in: one parameter's name fills its whole 64-byte array, with no end: a name of
// 70 characters written over the record; and one whose name of 70 characters the framework
// cuts to 63.
#include <cstring>
#include <new>
#include <string>

#include "rokQObjClass.h"

namespace {

class longNameClass : public rokCustomClass {
public:
    longNameClass() {
        rokParam* record = new (std::nothrow) rokParam("short", &value, -1);
        if (record != nullptr) std::memset(record->name, 'n', sizeof record->name);
        AddParam(record);
        AddParam(new (std::nothrow) rokParam(std::string(70, 'c').c_str(), &cut, -1));
    }
    int32_t value = 1, cut = 2;
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/long_name.cpp", 26) longNameClass;
}
