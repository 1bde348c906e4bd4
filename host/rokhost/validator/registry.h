// registry.h: the validator's tests, in groups. A test is a name, a one-line description, the
// fixture it declares and a body; each group is a plain table in a file of its own, and
// registry.cpp collects the groups in one list. Nothing registers itself at load. A body sees
// only what its fixture gives it; the runner, not the test, knows about processes, time limits
// and reports.
#ifndef ROK_VALIDATOR_REGISTRY_H
#define ROK_VALIDATOR_REGISTRY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin_library.h"

namespace validator {

enum class Result { Pass, Fail, Skip };

struct Outcome {
    Result result;
    std::string reason;
};

const char* resultWord(Result result);  // "PASS", "FAIL" or "SKIP"

inline Outcome pass(const std::string& reason = "") { return {Result::Pass, reason}; }
inline Outcome fail(const std::string& reason) { return {Result::Fail, reason}; }
inline Outcome skip(const std::string& reason) { return {Result::Skip, reason}; }

// What a test needs before its body runs, and what is checked after it. Every test runs in a
// child process of its own whatever its fixture.
enum class Fixture {
    File,      // the plug-in's path only: nothing of it is loaded or run, and these tests run
               // before the runner first loads the plug-in, so they see files that cannot load
    Bare,      // a fresh copy of the library; the body blames every block its classes leave
    Classes,   // a fresh copy; the body makes its own classes, each allowed what one class leaves
    Class,     // one class made before the body and deleted after it; the tracker then balanced
    Reloaded,  // the plug-in's path and a quiet host: the body loads and unloads the library
               // itself, as often as it likes; run after the plug-in first loads
};

// What a body has in its child process. The fixture owns the library and the class.
struct TestContext {
    std::string plugin;                            // the plug-in's path
    std::string testName;                          // the test being run
    const PluginLibrary* library = nullptr;        // null for Fixture::File and Reloaded
    PluginFactory factory;                         // empty for Fixture::File and Reloaded
    PluginLibrary::ValueText valueText = nullptr;  // null when the library does not export it
    PluginClass cls;        // Fixture::Class: made for the body; the body must not delete it
    int strictness = 5;     // 1 to 10: how far the fuzz and storm tests go
    std::string folder;     // a folder of the test's own for files
    int32_t classLeak = 0;  // blocks that making and deleting one class leaves (0 for Bare)

    // Empty when the leak tracker holds no more than `classesMade` classes leave and saw no
    // release of a block it never knew; else what it holds, for a failure's reason.
    std::string leaks(int classesMade = 0) const;
};

using TestBody = Outcome (*)(TestContext&);

struct TestCase {
    const char* name;    // group.test, as --include, --exclude and the reports know it
    const char* checks;  // one line for --list
    Fixture fixture;
    TestBody body;
};

// One group's table. Not owned: the tables are constants of their files.
struct TestGroup {
    const TestCase* tests;
    std::size_t count;
};

template <std::size_t N>
TestGroup groupOf(const TestCase (&tests)[N]) {
    return {tests, N};
}

// Every test of every group, in the order they run and are listed.
std::vector<const TestCase*> allTests();
// The test of that name, or null.
const TestCase* findTest(const std::string& name);

}  // namespace validator

#endif  // ROK_VALIDATOR_REGISTRY_H
