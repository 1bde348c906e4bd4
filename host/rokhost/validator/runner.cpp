// The runner: runs the chosen tests on each plug-in, each in a child process of its own, and
// reports as it goes. It alone knows about processes, time limits and reports; the tests know
// only their fixtures. Tests of the plug-in's file run first, before anything of it is loaded;
// then a child sees whether it loads at all, since its load-time code may end, crash or hang
// the process that loads it. The reports are checked before the first test, written after the
// last. A failure is followed by the command that runs just that case again in the foreground
// and, where the child noted the values it set, an autosave file and a scene that set them again.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cli.h"
#include "fixture.h"
#include "isolation.h"
#include "report.h"
#include "support.h"
#include "validator.h"
#include "watch.h"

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

namespace fs = std::filesystem;

// A name no other run of the validator picks at the same time, for its files in the temporary
// folder.
std::string uniqueName(const char* stem) {
    static int serial = 0;
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::string(stem) + std::to_string(stamp) + "_" + std::to_string(++serial);
}

// The file a run's children note their progress in.
std::string progressPath() {
    std::error_code error;
    fs::path folder = fs::temp_directory_path(error);
    if (error) return "";
    return (folder / (uniqueName("rok_validate_progress_") + ".txt")).string();
}

// --in-process: the test in this process, with a temporary folder of its own.
Outcome runInProcess(const TestCase& test, const std::string& plugin, int strictness) {
    std::error_code error;
    fs::path folder = fs::temp_directory_path(error) / uniqueName("rok_validate_");
    fs::create_directories(folder, error);
    Outcome outcome = runTest(test, plugin, strictness, folder.string());
    fs::remove_all(folder, error);
    return outcome;
}

// A child that crashed, hung or ended without answering cannot say what it was doing: its
// last progress note says it.
void blame(Outcome& outcome, const Progress& progress) {
    bool untold = outcome.reason.compare(0, 8, "crashed:") == 0 ||
                  outcome.reason.compare(0, 5, "hung:") == 0 ||
                  outcome.reason.compare(0, 11, "ended with ") == 0;
    if (!untold || progress.hook.empty()) return;
    outcome.reason += " in " + progress.hook;
    if (!progress.values.empty()) outcome.reason += ", with " + progress.values + " set";
    if (progress.caseIndex != 0)
        outcome.reason += " (case " + std::to_string(progress.caseIndex) + ")";
}

// This program, as a command line names it.
std::string programPath() {
    return (fs::path(PluginLibrary::programFolder()) / "rokhost").make_preferred().string();
}

std::string shellWord(const std::string& text) {
#if defined(_WIN32)
    return "\"" + text + "\"";
#else
    std::string word = "'";
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
#endif
}

// A test's name as a regular expression that matches it alone.
std::string exactPattern(const std::string& name) {
    std::string pattern = "^";
    for (char c : name) pattern += c == '.' ? std::string("[.]") : std::string(1, c);
    return pattern + "$";
}

fs::path reproFolder(const ValidateOptions& options) {
    if (!options.reproFolder.empty()) return options.reproFolder;
    if (!options.jsonPath.empty()) return fs::path(options.jsonPath).parent_path();
    return fs::path();
}

bool writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// Writes the values of the failing case as an autosave file and a scene; prints their paths.
void writeReproduction(const std::string& plugin, const ValidateOptions& options,
                       const Progress& progress) {
    std::error_code error;
    fs::path folder = reproFolder(options);
    folder = folder.empty() ? fs::current_path(error) : fs::absolute(folder, error);
    fs::create_directories(folder, error);  // --repro may name a folder yet to be made
    std::string stem =
        fs::path(plugin).stem().string() + "." + progress.test +
        (progress.caseIndex != 0 ? ".case" + std::to_string(progress.caseIndex) : "");
    fs::path autosave = folder / (stem + ".autosave.txt"), scene = folder / (stem + ".scene");
    std::string values = "// *** Module autosave ***\nmodule = validated";
    for (const std::string& line : progress.autosave) values += "\n" + line;
    std::string lines = "# " + progress.test + ", case " + std::to_string(progress.caseIndex) +
                        ", seed " + std::to_string(options.seed) + ": " + progress.values + "\n";
    for (const std::string& line : progress.scene) lines += line + "\n";
    if (!writeText(autosave, values) || !writeText(scene, lines)) {
        std::printf("     the values could not be written into '%s'\n", folder.string().c_str());
        return;
    }
    std::printf("     values: %s\n     scene:  %s --plugin %s %s\n", autosave.string().c_str(),
                shellWord(programPath()).c_str(), shellWord(plugin).c_str(),
                shellWord(scene.string()).c_str());
}

// After a failed test's line: the command that runs that test (that case) again in the
// foreground, and the files that set its values again.
void printReproduction(const TestCase& test, const std::string& plugin,
                       const ValidateOptions& options, const Progress& progress) {
    bool noted = progress.test == test.name;
    std::string command = shellWord(programPath()) + " validate --in-process --seed " +
                          std::to_string(options.seed) + " --strictness " +
                          std::to_string(options.strictness);
    if (noted && progress.caseIndex != 0)
        command += " --case " + std::to_string(progress.caseIndex);
    command += " --include " + shellWord(exactPattern(test.name)) + " " + shellWord(plugin);
    std::printf("     reproduce: %s\n", command.c_str());
    if (noted && progress.caseIndex != 0) writeReproduction(plugin, options, progress);
}

// Runs one test in its child process (or here, --in-process), records and prints its verdict.
void runOne(const TestCase& test, const std::string& plugin, const ValidateOptions& options,
            Totals& totals, RunState& run) {
    const std::string& progressFile = runSettings().progress;
    clearProgress(progressFile);
    std::fflush(stdout);  // what was printed stays, whatever the test does in this process
    auto start = std::chrono::steady_clock::now();
    Outcome outcome = options.inProcess
                          ? runInProcess(test, plugin, options.strictness)
                          : runIsolated(test, plugin, options.strictness, limitsOf(options));
    double milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    Progress progress;
    if (outcome.result == Result::Fail) {
        progress = readProgress(progressFile);
        if (progress.test == test.name) blame(outcome, progress);
    }
    run.reports.push_back({plugin, test.name, outcome.result, outcome.reason, milliseconds});
    totals.count(outcome.result);
    if (outcome.result == Result::Fail) run.anyFailed = true;
    if (options.onlyFailed && outcome.result != Result::Fail) return;
    printTestLine(run.reports.back());
    if (outcome.result == Result::Fail) printReproduction(test, plugin, options, progress);
    std::fflush(stdout);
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
    printPluginHeading(plugin, options.strictness, options.timeoutSeconds, options.seed);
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
    RunSettings settings;
    settings.seed = static_cast<uint32_t>(options.seed);
    settings.onlyCase = options.onlyCase;
    settings.progress = progressPath();
    setRunSettings(settings);
    RunState run;
    for (const std::string& plugin : options.plugins) validatePlugin(plugin, chosen, options, run);
    if (!settings.progress.empty()) std::remove(settings.progress.c_str());
    if (!writeReports(options, run)) return 2;
    if (run.anyUnloadable) return 3;
    return run.anyFailed ? 1 : 0;
}
