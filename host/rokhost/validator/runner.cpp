// The runner: runs the chosen tests on each plug-in, each in a child process of its own, and
// reports as it goes. It alone knows about processes, time limits and reports; the tests know
// only their fixtures. Tests of the plug-in's file run first, before anything of it is loaded;
// then a child sees whether it loads at all, since its load-time code may end, crash or hang
// the process that loads it. The reports are checked before the first test, written after the
// last.
#include <chrono>
#include <cstdio>

#include "cli.h"
#include "isolation.h"
#include "report.h"
#include "validator.h"

namespace validator {

namespace {

// What the whole run found, for the exit status.
struct RunState {
    std::vector<TestReport> reports;
    bool anyFailed = false, anyUnloadable = false;
};

ChildLimits limitsOf(const ValidateOptions& options) {
    ChildLimits limits;
    limits.seconds = options.timeoutSeconds;
    limits.memoryMegabytes = options.memoryMegabytes;
    return limits;
}

// The first load of the plug-in, in a child as every test: the library opens and its factory
// is found. The fixture does both; the body has nothing left to check.
Outcome loadsBody(TestContext&) { return pass(); }
const TestCase kLoadCheck = {"load", "the plug-in loads and has its factory", Fixture::Bare,
                             loadsBody};

// Runs one test in its child process, records and prints its verdict.
void runOne(const TestCase& test, const std::string& plugin, const ValidateOptions& options,
            Totals& totals, RunState& run) {
    auto start = std::chrono::steady_clock::now();
    Outcome outcome = runIsolated(test, plugin, options.strictness, limitsOf(options));
    double milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.reports.push_back({plugin, test.name, outcome.result, outcome.reason, milliseconds});
    totals.count(outcome.result);
    if (outcome.result == Result::Fail) run.anyFailed = true;
    if (options.onlyFailed && outcome.result != Result::Fail) return;
    printTestLine(run.reports.back());
}

// A plug-in that cannot be loaded, or a file this host cannot drive at all: its one line.
void recordUnloadable(const std::string& plugin, const std::string& error, RunState& run) {
    printLoadFailure(error);
    run.reports.push_back({plugin, "load", Result::Fail, error, 0});
    run.anyUnloadable = true;
}

// Whether the plug-in loads, seen in a child process: each test's child loads a fresh copy.
// False with the load's failure recorded and printed.
bool checkLoads(const std::string& plugin, const ValidateOptions& options, RunState& run) {
    Outcome loaded = runIsolated(kLoadCheck, plugin, options.strictness, limitsOf(options));
    if (loaded.result != Result::Fail) return true;
    recordUnloadable(plugin, loaded.reason, run);
    return false;
}

void validatePlugin(const std::string& plugin, const std::vector<const TestCase*>& chosen,
                    const ValidateOptions& options, RunState& run) {
    printPluginHeading(plugin, options.strictness, options.timeoutSeconds);
    Totals totals;
    // A file the host cannot drive at all is refused before any test of it: the tests of the
    // file judge the plug-ins this host can drive.
    std::string refused = PluginLibrary::refusalOf(plugin);
    if (!refused.empty()) {
        recordUnloadable(plugin, refused, run);
        return;
    }
    for (const TestCase* test : chosen)
        if (test->fixture == Fixture::File) runOne(*test, plugin, options, totals, run);
    if (!checkLoads(plugin, options, run)) {
        // The load counts as the one failure of the tests that could not run after it.
        totals.count(Result::Fail);
        printTotals(totals);
        return;
    }
    for (const TestCase* test : chosen)
        if (test->fixture != Fixture::File) runOne(*test, plugin, options, totals, run);
    printTotals(totals);
}

// A child process started as "validate --child TEST ...": runs that one test.
int runChildTest(const ValidateOptions& options) {
    const TestCase* test = options.child == kLoadCheck.name ? &kLoadCheck : findTest(options.child);
    if (test == nullptr) return 1;
    return runAsChild(*test, options.plugins.empty() ? "" : options.plugins[0], options.strictness,
                      options.folder, options.answer);
}

// Whether every report asked for can be written, before any test runs; false with why not on
// standard error.
bool reportsWritable(const ValidateOptions& options) {
    std::string refusal;
    if (!options.jsonPath.empty()) refusal = reportRefusal(options.jsonPath, ReportKind::Json);
    if (refusal.empty() && !options.junitPath.empty())
        refusal = reportRefusal(options.junitPath, ReportKind::Junit);
    if (refusal.empty()) return true;
    std::fprintf(stderr, "rokhost validate: %s\n", refusal.c_str());
    return false;
}

bool writeReports(const ValidateOptions& options, const RunState& run) {
    bool written = true;
    for (const std::string* path : {&options.jsonPath, &options.junitPath}) {
        if (path->empty()) continue;
        bool json = path == &options.jsonPath;
        if (json ? writeJsonReport(*path, run.reports) : writeJunitReport(*path, run.reports))
            continue;
        std::fprintf(stderr, "rokhost: cannot write '%s'\n", path->c_str());
        written = false;
    }
    return written;
}

}  // namespace

}  // namespace validator

int runValidator(const ValidateOptions& options) {
    using namespace validator;
    if (!options.child.empty()) return runChildTest(options);
    std::vector<const TestCase*> chosen = chooseTests(options);
    if (options.list) {
        printListing(chosen);
        return 0;
    }
    if (!reportsWritable(options)) return 2;
    RunState run;
    for (const std::string& plugin : options.plugins) validatePlugin(plugin, chosen, options, run);
    if (!writeReports(options, run)) return 2;
    if (run.anyUnloadable) return 3;
    return run.anyFailed ? 1 : 0;
}
