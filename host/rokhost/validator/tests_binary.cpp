// The binary group: what the engine's loader and linker need of the plug-in's file itself,
// read from its bytes before anything of it is loaded (Fixture::File). The checks and their
// order are the file reader's table; this group only makes a test of each.
#include <vector>

#include "binary/checks.h"
#include "plugin_library.h"
#include "registry.h"

namespace validator {

namespace {

Outcome binaryCheck(TestContext& context) {
    const binary::BinaryCheck* check = binary::findBinaryCheck(context.testName);
    if (check == nullptr) return fail("no binary check named " + context.testName);
    binary::CheckResult result =
        binary::runBinaryCheck(*check, PluginLibrary::filePath(context.plugin));
    if (result.outcome == binary::CheckOutcome::Fail) return fail(result.reason);
    if (result.outcome == binary::CheckOutcome::Skip) return skip(result.reason);
    return pass(result.reason);
}

}  // namespace

TestGroup binaryTests() {
    // Made on first use from the reader's table: no work at load.
    static const std::vector<TestCase> tests = [] {
        std::vector<TestCase> made;
        for (const binary::BinaryCheck& check : binary::binaryChecks())
            made.push_back({check.name, check.description, Fixture::File, binaryCheck});
        return made;
    }();
    return {tests.data(), tests.size()};
}

}  // namespace validator
