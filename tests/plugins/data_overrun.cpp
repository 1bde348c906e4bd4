// A broken plug-in: its class reports the size of four floats for its data and saves six, two
// past the end of the host's buffer.
#include <cstring>

#include "rokQObjClass.h"

namespace {

class overrunClass : public rokCustomClass {
public:
    overrunClass() { dataSize = 4 * sizeof(float); }
    void SaveData(unsigned char* data) override {
        const float values[6] = {1, 2, 3, 4, 5, 6};
        std::memcpy(data, values, sizeof values);
    }
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/data_overrun.cpp", 21) overrunClass;
}
