// A broken plug-in: its class reports the size of four floats for its data and saves six, two
// past the end of the host's buffer; its objects report 8 bytes for their second data and save
// 12 there, moving the pointer past what they wrote.
#include <cstring>

#include "rokQObjClass.h"

namespace {

class overrunObject : public rokObj {
public:
    explicit overrunObject(rokObjClass* owner) : rokObj(owner) {}
    rokULong GetDataSize_2() override { return 8; }
    void SaveData_2(unsigned char** data) override {
        const unsigned char words[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        std::memcpy(*data, words, sizeof words);
        *data += sizeof words;
    }
};

class overrunClass : public rokCustomClass {
public:
    overrunClass() { dataSize = 4 * sizeof(float); }
    void SaveData(unsigned char* data) override {
        const float values[6] = {1, 2, 3, 4, 5, 6};
        std::memcpy(data, values, sizeof values);
    }
    rokObj* CreateObj() override {
        return new ("tests/plugins/data_overrun.cpp", 29) overrunObject(this);
    }
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/data_overrun.cpp", 36) overrunClass;
}
