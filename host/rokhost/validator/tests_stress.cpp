// The stress group: one class driven hard through its dynamic hook, with the effect library
// giving lights and then giving none, its time a spawn held from the first quarter of a storm
// to the last, and the memory a storm leaves that the leak tracker does not see.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "process_counts.h"
#include "qvStandin.h"
#include "registry.h"
#include "support.h"

namespace validator {

namespace {

// A storm is timed in kBlocks blocks of kSlices slices each. A block's figure is the time a
// spawn of its fastest slice: a busy machine only ever adds time to a slice, and one slice of
// ten left alone is enough. The storm's first and last quarters are then each the median of
// their blocks' figures, which a few blocks slowed through and through do not move.
constexpr int kBlocks = 20, kSlices = 10, kQuarter = kBlocks / 4;
// The growth that fails: the last quarter more than kGrowth times the first and slower by more
// than kGrowthNs a spawn. A spawn that scans a list as long as the spawns before it is about
// seven times slower at the last quarter than at the first; the absolute floor keeps a spawn
// of a few nanoseconds, whose figures are all noise, from failing on a jitter.
constexpr double kGrowth = 3.0, kGrowthNs = 200.0;

double medianOf(double* figures, int count) {
    std::sort(figures, figures + count);
    return count % 2 == 1 ? figures[count / 2] : (figures[count / 2 - 1] + figures[count / 2]) / 2;
}

// Spawns `count` random instances; false with the fault in `why` when a spawn answered what a
// hook may not.
bool spawnSome(PluginClass& cls, std::mt19937& random, int count, std::string& why) {
    float instance[15];
    for (int i = 0; i < count; ++i) {
        randomInstance(random, instance);
        rokLong result = cls.CreateCustomDynamic(instance);
        if (!isResultCode(result)) {
            why = "CreateCustomDynamic answered " + std::to_string(result);
            return false;
        }
    }
    return true;
}

Outcome spawnStorm(TestContext& context) {
    const int spawns = 10000 * context.strictness, perSlice = spawns / (kBlocks * kSlices);
    std::mt19937 random(7);
    double figures[kBlocks];
    std::string why;
    for (double& figure : figures) {
        figure = 0;
        for (int slice = 0; slice < kSlices; ++slice) {
            auto start = std::chrono::steady_clock::now();
            if (!spawnSome(context.cls, random, perSlice, why)) return fail(why);
            std::chrono::duration<double, std::nano> spent =
                std::chrono::steady_clock::now() - start;
            double perSpawn = spent.count() / perSlice;
            figure = slice == 0 ? perSpawn : std::min(figure, perSpawn);
        }
    }
    double first = medianOf(figures, kQuarter),
           last = medianOf(figures + kBlocks - kQuarter, kQuarter);
    char report[160];
    std::snprintf(report, sizeof report,
                  "%d spawns, %.0f ns a spawn in the first quarter, %.0f in the last", spawns,
                  first, last);
    if (last > kGrowth * first && last - first > kGrowthNs)
        return fail(std::string(report) + ": a spawn slows as the spawns add up");
    return pass(report);
}

// The resident growth a spawn that fails: more than 64 bytes, about what a spawn that keeps a
// copy of its instance leaves. Resident memory moves in pages and the allocator keeps what it
// freed, but over kMeasured spawns that noise is a few bytes a spawn, while a leak of 64 bytes
// a spawn is 6 MiB.
constexpr int kWarmUp = 10000, kMeasured = 100000;
constexpr int64_t kLeakPerSpawn = 64;

Outcome spawnResident(TestContext& context) {
    std::mt19937 random(5);
    std::string why;
    // The warm-up fills what a plug-in and the host keep for good: the effect library's lights
    // up to its limit, the allocator's first pools.
    if (!spawnSome(context.cls, random, kWarmUp, why)) return fail(why);
    int64_t before = memoryInUse();
    if (before < 0)
        return skip(std::string("this system does not give the process's ") + memoryKind());
    if (!spawnSome(context.cls, random, kMeasured, why)) return fail(why);
    int64_t after = memoryInUse(), perSpawn = (after - before) / kMeasured;
    std::string figures = memoryKind() + (" " + std::to_string(before / 1024)) + " KiB, then " +
                          std::to_string(after / 1024) + " KiB after " + std::to_string(kMeasured) +
                          " spawns";
    if (perSpawn > kLeakPerSpawn)
        return fail(figures + ": " + std::to_string(perSpawn) +
                    " bytes a spawn that the leak tracker does not see");
    return pass(figures);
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
     "10,000 x strictness spawns with random instances: the tracker balanced, the time a spawn "
     "of the last quarter not over 3 times the first's",
     Fixture::Class, spawnStorm},
    {"spawn.resident",
     "110,000 spawns: resident memory grows no more than 64 bytes a spawn after the first 10,000",
     Fixture::Class, spawnResident},
    {"effect.failing",
     "every effect call gives no light for a while: the plug-in goes on and leaks nothing",
     Fixture::Class, effectFailing},
};

}  // namespace

TestGroup stressTests() { return groupOf(kTests); }

}  // namespace validator
