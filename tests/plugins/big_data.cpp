// A plug-in whose data is larger than the host's smallest buffer: its class and its objects
// report the size of the parameter "size" (1024 to start with), the save hooks fill that many
// bytes with 0xAB, and the load hooks tell the console whether the whole buffer past its first
// 16 bytes reached them zeroed, as the host hands it over.
#include <cstring>
#include <new>

#include "qvKernel.h"
#include "rokQObjClass.h"

namespace {

uint32_t reportedSize = 1024;  // what every GetDataSize of this plug-in answers

void fill(unsigned char* data) { std::memset(data, 0xAB, reportedSize); }

void check(const char* hook, const unsigned char* data) {
    for (uint32_t i = 16; i < reportedSize; ++i) {
        if (data[i] != 0) {
            rokConsole_Print("%s: byte %u is %d, not 0", hook, static_cast<unsigned>(i),
                             static_cast<int>(data[i]));
            return;
        }
    }
    rokConsole_Print("%s: %u bytes, zeroed past the first 16", hook,
                     static_cast<unsigned>(reportedSize));
}

class bigDataObject : public rokObj {
public:
    explicit bigDataObject(rokObjClass* owner) : rokObj(owner) {}
    void LoadData(unsigned char** data) override { check("object load", *data); }
    void SaveData(unsigned char** data) override { fill(*data); }
    rokULong GetDataSize() override { return static_cast<rokULong>(reportedSize); }
    void LoadData_2(unsigned char** data) override { check("object load-2", *data); }
    void SaveData_2(unsigned char** data) override { fill(*data); }
    rokULong GetDataSize_2() override { return static_cast<rokULong>(reportedSize); }
};

class bigDataClass : public rokCustomClass {
public:
    bigDataClass() { AddParam(new (std::nothrow) rokParam("size", &reportedSize, -1)); }
    rokObj* CreateObj() override {
        return new ("tests/plugins/big_data.cpp", 44) bigDataObject(this);
    }
    void LoadData(unsigned char* data) override { check("class load", data); }
    void SaveData(unsigned char* data) override { fill(data); }
    rokULong GetDataSize() override { return static_cast<rokULong>(reportedSize); }
    rokLong CreateCustomStatic(rokQEntityRef*, void* data) override {
        check("static", static_cast<unsigned char*>(data));
        fill(static_cast<unsigned char*>(data));
        return 0;
    }
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/big_data.cpp", 59) bigDataClass;
}
