// A broken plug-in: each spawn looks its position up in a table of a fixed 8 buckets, each a
// list scanned one by one, so that a spawn takes longer the more spawns came before.
#include <cstddef>
#include <cstring>

#include "rokQObjClass.h"

namespace {

constexpr std::size_t kBuckets = 8, kCapacity = 1 << 15;
float seen[kBuckets][kCapacity];  // the x of every spawn so far, up to a bucket's capacity
std::size_t seenCount[kBuckets] = {};
long repeats = 0;  // spawns at an x seen before

std::size_t bucketOf(float x) {
    unsigned int bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits ^ (bits >> 7)) % kBuckets;
}

class scanningClass : public rokCustomClass {
public:
    rokLong CreateCustomDynamic(float* const instance) override {
        std::size_t bucket = bucketOf(instance[0]);
        for (std::size_t i = 0; i < seenCount[bucket]; ++i) {
            if (seen[bucket][i] == instance[0]) {
                ++repeats;
                break;
            }
        }
        if (seenCount[bucket] < kCapacity) seen[bucket][seenCount[bucket]++] = instance[0];
        return 0;
    }
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/slow_spawn.cpp", 39) scanningClass;
}
