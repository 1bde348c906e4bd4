// A broken plug-in: each spawn looks its position up among the positions of every spawn before
// it, one by one, so that a spawn takes longer the more spawns came before.
#include <cstddef>

#include "rokQObjClass.h"

namespace {

constexpr std::size_t kCapacity = 1 << 18;
float seen[kCapacity];  // the x of every spawn so far, up to the capacity
std::size_t seenCount = 0;
long repeats = 0;  // spawns at an x seen before

class scanningClass : public rokCustomClass {
public:
    rokLong CreateCustomDynamic(float* const instance) override {
        for (std::size_t i = 0; i < seenCount; ++i) {
            if (seen[i] == instance[0]) {
                ++repeats;
                break;
            }
        }
        if (seenCount < kCapacity) seen[seenCount++] = instance[0];
        return 0;
    }
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/slow_spawn.cpp", 31) scanningClass;
}
