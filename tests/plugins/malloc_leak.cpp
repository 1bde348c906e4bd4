// A broken plug-in: every spawn allocates with plain malloc and forgets the block, which the
// framework's tracker never sees.
#include <cstdlib>
#include <cstring>

#include "rokQObjClass.h"

namespace {

class forgetfulClass : public rokCustomClass {
public:
    rokLong CreateCustomDynamic(float* const) override {
        void* scratch = std::malloc(64);
        if (scratch != nullptr) std::memset(scratch, 0, 64);
        lost_ = scratch;  // overwritten by the next spawn, released by none
        return 0;
    }

private:
    void* lost_ = nullptr;
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/malloc_leak.cpp", 26) forgetfulClass;
}
