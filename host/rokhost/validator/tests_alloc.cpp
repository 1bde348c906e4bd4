// The alloc group: every allocation of the factory and of a spawn failing in turn, through the
// allocation seam that a test-only build of a plug-in exports (rok_add_plugin TEST_SEAM).
#include "registry.h"

namespace validator {

namespace {

// The seam's calls, looked up by their C names in the plug-in's exports.
struct AllocationSeam {
    using Plan = void (*)(int);
    using Count = int (*)();
    Plan once = nullptr;        // rokPlatform_FailAllocation: allocation n fails once; 0 none
    Plan fromThenOn = nullptr;  // rokPlatform_FailAllocationsFrom: allocation n and later fail
    Count injected = nullptr;   // rokPlatform_InjectedFailures: failures made since the plan

    explicit AllocationSeam(const PluginLibrary& library)
        : once(reinterpret_cast<Plan>(library.symbol("rokPlatform_FailAllocation"))),
          fromThenOn(reinterpret_cast<Plan>(library.symbol("rokPlatform_FailAllocationsFrom"))),
          injected(reinterpret_cast<Count>(library.symbol("rokPlatform_InjectedFailures"))) {}
    bool found() const { return once != nullptr && fromThenOn != nullptr && injected != nullptr; }
};

// Makes a class, spawns once and deletes the class, as far as the allocations let it.
void makeAndSpawn(const PluginFactory& factory) {
    PluginClass cls = factory.make();
    if (!cls) return;
    float instance[15] = {};
    cls.CreateCustomDynamic(instance);
    cls.destroy();
}

// Allocation n failing in turn, once or from then on, until a run fails none. Empty when the
// tracker balanced after each run, with `runs` the last allocation that failed; else why not.
std::string sweep(TestContext& context, const AllocationSeam& seam, bool fromThenOn, int& runs) {
    for (int n = 1;; ++n) {
        (fromThenOn ? seam.fromThenOn : seam.once)(n);
        makeAndSpawn(context.factory);
        int failures = seam.injected();
        seam.once(0);
        std::string leaks = context.leaks(1);
        if (!leaks.empty())
            return "allocation " + std::to_string(n) +
                   (fromThenOn ? " failing from then on: " : " failing once: ") + leaks;
        if (failures == 0) return "";
        runs = n;
        if (n == 10000) return "no end to the allocations of the factory and a spawn";
    }
}

Outcome allocationFailure(TestContext& context) {
    AllocationSeam seam(*context.library);
    if (!seam.found()) return skip("the plug-in was not built with the SDK's allocation test seam");
    int runs[2] = {0, 0};
    for (int mode = 0; mode < 2; ++mode) {
        std::string fault = sweep(context, seam, mode == 1, runs[mode]);
        if (!fault.empty()) return fail(fault);
    }
    return pass(std::to_string(runs[0]) + " allocation(s) failed in turn, once and from then on");
}

const TestCase kTests[] = {
    {"alloc.failure",
     "every allocation of the factory and of a spawn fails in turn (plug-ins built with the test "
     "seam)",
     Fixture::Classes, allocationFailure},
};

}  // namespace

TestGroup allocTests() { return groupOf(kTests); }

}  // namespace validator
