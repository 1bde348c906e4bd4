// The fixtures: each test declares one, and the bodies keep only their own checks. A class
// fixture makes the class, lets the body check it, deletes it and fails the test for blocks
// beyond what making and deleting one class leaves, which only the factory tests blame.
#include "fixture.h"

#include "child.h"
#include "qvStandin.h"
#include "watch.h"

namespace validator {

namespace {

// The stand-in host silent, unrecorded and empty, as a fresh engine would be.
void quietHost() {
    qvKernel_SetEcho(0);
    qvRecord_SetEnabled(0);
    qvKernel_ClearConsole();
    qvEffect_Reset();
    qvEffect_SetKeepLimit(64);
    qvMemLeak_Reset();
    qvObj_Reset();
}

// Blocks that making and deleting one class leaves behind; the tracker is emptied again.
int32_t measureClassLeak(const PluginFactory& factory) {
    UncountedLeaks allowed;  // what the tracker forgets here is no leak of the test's
    PluginClass probe = factory.make();
    probe.destroy();
    int32_t leak = qvMemLeak_OutstandingCount();
    qvMemLeak_Reset();
    return leak;
}

// A body's failure or skip stands; its pass holds when the class's deletion leaks nothing more.
Outcome runWithClass(const TestCase& test, TestContext& context) {
    context.cls = context.factory.make();
    if (!context.cls) return fail("CreateObjClass gave no class");
    Outcome outcome = test.body(context);
    context.cls.destroy();
    context.cls = PluginClass();
    if (outcome.result != Result::Pass) return outcome;
    std::string leaks = context.leaks(1);
    return leaks.empty() ? outcome : fail(leaks);
}

}  // namespace

std::string TestContext::leaks(int classesMade) const {
    int32_t outstanding = qvMemLeak_OutstandingCount(), unknown = qvMemLeak_UnknownFreeCount();
    if (outstanding <= classLeak * classesMade && unknown == 0) return "";
    std::string report = std::to_string(outstanding) + " block(s) not released";
    if (outstanding > 0) {
        qvLeak leak;
        qvMemLeak_OutstandingAt(0, &leak);
        report +=
            " (the first from " + std::string(leak.file) + ":" + std::to_string(leak.line) + ")";
    }
    if (unknown > 0) report += ", " + std::to_string(unknown) + " release(s) of unknown blocks";
    return report;
}

namespace {

// The test from the library's load to its unload.
Outcome runLoaded(const TestCase& test, TestContext& context) {
    if (test.fixture == Fixture::Reloaded) return test.body(context);
    PluginLibrary library;
    std::string error;
    if (!library.open(context.plugin, error)) return fail(error);
    context.library = &library;
    context.factory = library.factory();
    context.valueText = library.valueText();
    if (test.fixture != Fixture::Bare) context.classLeak = measureClassLeak(context.factory);
    if (test.fixture == Fixture::Class) return runWithClass(test, context);
    return test.body(context);
}

}  // namespace

Outcome runTest(const TestCase& test, const std::string& plugin, int strictness,
                const std::string& folder) {
    TestContext context;
    context.plugin = plugin;
    context.testName = test.name;
    context.strictness = strictness;
    context.folder = folder;
    if (test.fixture == Fixture::File) return test.body(context);
    quietHost();
    // What the plug-in must give back, around every call into it and over the whole test, its
    // load and unload too (code that runs in no call the host makes). A test that watches its
    // own calls has failed by then, with its case.
    const ProcessState before = captureState(true);
    startCallWatch();
    Outcome outcome = runLoaded(test, context);
    std::string finding = stopCallWatch();
    if (outcome.result == Result::Fail) return outcome;
    if (!finding.empty()) return fail(finding);
    std::string change = stateChange(before, captureState(true));
    if (change.empty()) return outcome;
    return fail("the plug-in left " + change + " changed, outside any call of the host's (at " +
                "its load or unload)");
}

}  // namespace validator
