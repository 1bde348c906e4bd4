// The stress group: one class driven hard through its dynamic hook, with the effect library
// giving lights and then giving none.
#include <chrono>
#include <cstdio>

#include "qvStandin.h"
#include "registry.h"
#include "support.h"

namespace validator {

namespace {

Outcome spawnStorm(TestContext& context) {
    const int spawns = 10000 * context.strictness, perHalf = spawns / 2;
    std::mt19937 random(7);
    float instance[15];
    double halves[2] = {0, 0};
    for (double& half : halves) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < perHalf; ++i) {
            randomInstance(random, instance);
            rokLong result = context.cls.CreateCustomDynamic(instance);
            if (!isResultCode(result))
                return fail("CreateCustomDynamic answered " + std::to_string(result));
        }
        std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
        half = spent.count() / perHalf;
    }
    char report[128];
    std::snprintf(report, sizeof report,
                  "%d spawns, %.0f ns a spawn in the first half, %.0f in the second", spawns,
                  halves[0], halves[1]);
    // The time per spawn is reported, not held: a busy machine would make such a check fail.
    return pass(report);
}

Outcome effectFailing(TestContext& context) {
    qvEffect_FailNext(1000);
    float instance[15] = {};
    std::mt19937 random(3);
    for (int i = 0; i < 1000; ++i) {
        randomInstance(random, instance);
        rokLong result = context.cls.CreateCustomDynamic(instance);
        if (!isResultCode(result))
            return fail("CreateCustomDynamic answered " + std::to_string(result) +
                        " with no light");
    }
    qvEffect_FailNext(0);
    return pass("1000 effect calls gave no light");
}

const TestCase kTests[] = {
    {"spawn.storm",
     "10,000 x strictness spawns with random instances: the tracker balanced, time per spawn "
     "reported",
     Fixture::Class, spawnStorm},
    {"effect.failing",
     "every effect call gives no light for a while: the plug-in goes on and leaks nothing",
     Fixture::Class, effectFailing},
};

}  // namespace

TestGroup stressTests() { return groupOf(kTests); }

}  // namespace validator
