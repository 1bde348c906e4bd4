// The lifetime group: the library loaded, used and unloaded many times in one process, as an
// engine that reloads its plug-ins does. What the plug-in leaves behind after an unload (a
// thread still running, handles, memory) is counted from the system; a static destructor that
// crashes ends the test as a crash, and one that hangs fails at the runner's time limit.
#include <optional>
#include <random>
#include <string>

#include "engine/plugin_abi.h"
#include "process_counts.h"
#include "qvStandin.h"
#include "registry.h"
#include "support.h"

namespace validator {

namespace {

// Memory that may grow a cycle before the growth is the plug-in's: a reload maps and
// unmaps the library and the loader's own records; a leak of a table or a buffer at each load
// is well above this.
constexpr int64_t kMemoryPerCycle = int64_t{64} * 1024;

// The use of one cycle: make a class, set it up, make and delete an object, spawn, delete the
// class. Empty when it ran; else why not.
std::string use(const PluginLibrary& library, std::mt19937& random) {
    PluginClass cls = library.factory().make();
    if (!cls) return "CreateObjClass gave no class";
    std::string name = "validated", file, module = "m";
    cls.Setup(&name[0], &file[0], &module[0], PluginClass());
    PluginObject object = cls.CreateObj();
    if (object) object.destroy();
    float instance[15];
    for (int i = 0; i < 100; ++i) {
        randomInstance(random, instance);
        cls.CreateCustomDynamic(instance);
    }
    cls.destroy();
    return "";
}

// One cycle: load the library, use it, unload it. Empty when it ran; else why not.
std::string cycle(const std::string& plugin, std::mt19937& random) {
    qvKernel_ClearConsole();
    qvEffect_Reset();
    std::string why;
    std::optional<PluginLibrary> library(std::in_place);
    if (!library->open(plugin, why)) return why;
    why = use(*library, random);
    startFaultWatch();
    {
        // Named as the hook that runs, for the reason of a crash in a static destructor.
        engine::HookCall unloading("the library's unload (its static destructors)");
        library.reset();
    }
    std::string fault = stopFaultWatch();
    if (why.empty() && !fault.empty()) why = fault + " while the library was unloaded";
    return why;
}

// What the process holds at one moment.
struct Counts {
    int64_t threads = threadCount(), handles = openHandles(), memory = memoryInUse();
};

// Empty while no more threads run than before the first load; else how many more.
std::string threadFault(const Counts& before, const Counts& now, int cycles) {
    if (before.threads < 0 || now.threads <= before.threads) return "";
    return std::to_string(now.threads - before.threads) + " thread(s) still running after unload " +
           std::to_string(cycles) + " (" + std::to_string(now.threads) + ", " +
           std::to_string(before.threads) +
           " before the first load): a thread of the plug-in outlived its library";
}

// Empty when neither handles nor memory grew a cycle since the first; else which.
std::string growthFault(const Counts& warm, const Counts& now, int cycles) {
    if (warm.handles >= 0 && now.handles > warm.handles)
        return std::to_string(now.handles - warm.handles) + " open handle(s) more after " +
               std::to_string(cycles) + " cycles than after the first (" +
               std::to_string(warm.handles) + " then " + std::to_string(now.handles) + ")";
    if (warm.memory >= 0 && now.memory - warm.memory > kMemoryPerCycle * cycles)
        return std::string(memoryKind()) + " grew by " +
               std::to_string((now.memory - warm.memory) / 1024) + " KiB over " +
               std::to_string(cycles) + " cycles after the first, " +
               std::to_string((now.memory - warm.memory) / cycles) + " bytes a cycle";
    return "";
}

// The counts after the last cycle, for the reason of a pass; what the system could not give
// said as such.
std::string countsText(const Counts& warm, const Counts& after) {
    std::string counted, missing;
    if (after.handles >= 0) {
        counted += ", " + std::to_string(after.handles) + " handle(s)";
    } else {
        missing += " handles";
    }
    if (after.threads >= 0) {
        counted += ", " + std::to_string(after.threads) + " thread(s)";
    } else {
        missing += " threads";
    }
    if (after.memory >= 0 && warm.memory >= 0) {
        counted += std::string(", ") + memoryKind() + " " + std::to_string(after.memory / 1024) +
                   " KiB, " + std::to_string(warm.memory / 1024) + " after the first";
    } else {
        missing += std::string(" ") + memoryKind();
    }
    return counted + (missing.empty() ? "" : "; not counted here:" + missing);
}

Outcome reload(TestContext& context) {
    const int cycles = 10 * context.strictness;
    std::mt19937 random(11);
    Counts before;
    std::string why = cycle(context.plugin, random);
    if (!why.empty()) return fail("load 1: " + why);
    Counts warm;
    why = threadFault(before, warm, 1);
    if (!why.empty()) return fail(why);
    for (int i = 2; i <= cycles + 1; ++i) {
        why = cycle(context.plugin, random);
        if (!why.empty()) return fail("load " + std::to_string(i) + ": " + why);
        why = threadFault(before, Counts(), i);
        if (!why.empty()) return fail(why);
    }
    Counts after;
    why = growthFault(warm, after, cycles);
    if (!why.empty()) return fail(why);
    return pass(std::to_string(cycles + 1) + " loads and unloads" + countsText(warm, after));
}

const TestCase kTests[] = {
    {"lifetime.reload",
     "10 x strictness + 1 loads, uses and unloads in one process: no thread left running, no "
     "handle or memory growing a cycle, no crash at unload",
     Fixture::Reloaded, reload},
};

}  // namespace

TestGroup lifetimeTests() { return groupOf(kTests); }

}  // namespace validator
