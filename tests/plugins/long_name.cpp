// A broken plug-in: one parameter's name fills its whole 64-byte array, with no end: a name of
// 70 characters written over the record.
#include <cstring>
#include <new>

#include "rokQObjClass.h"

namespace {

class longNameClass : public rokCustomClass {
public:
    longNameClass() {
        rokParam* record = new (std::nothrow) rokParam("short", &value, -1);
        if (record != nullptr) std::memset(record->name, 'n', sizeof record->name);
        AddParam(record);
    }
    int32_t value = 1;
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/long_name.cpp", 24) longNameClass;
}
