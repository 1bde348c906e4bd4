// A broken plug-in: each spawn takes a scratch buffer from the C library's malloc, past the
// framework's leak tracker, and never frees it.
#include <cstdlib>
#include <cstring>

#include "rokQObjClass.h"

namespace {

unsigned char* volatile lastScratch = nullptr;  // where the last spawn's buffer went

class scratchClass : public rokCustomClass {
public:
    rokLong CreateCustomDynamic(float* const instance) override {
        auto* scratch = static_cast<unsigned char*>(std::malloc(256));
        if (scratch == nullptr) return E_FAIL;
        std::memset(scratch, 0, 256);
        std::memcpy(scratch, instance, 15 * sizeof(float));
        lastScratch = scratch;
        return 0;
    }
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/malloc_leak.cpp", 27) scratchClass;
}
