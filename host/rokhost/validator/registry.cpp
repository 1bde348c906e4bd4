// The one place that collects the groups of tests. A new group is a file, tests_GROUP.cpp,
// with its table and a function that gives it, and one line here: its place in this list is
// its place in the runs and in --list. Tests of Fixture::File run before the plug-in is first
// loaded, whatever their place, so their group belongs at the head of the list.
#include "registry.h"

namespace validator {

// Each defined in its tests_GROUP.cpp.
TestGroup binaryTests();
TestGroup factoryTests();
TestGroup classTests();
TestGroup hooksTests();
TestGroup paramsTests();
TestGroup stateTests();
TestGroup fuzzTests();
TestGroup allocTests();
TestGroup stressTests();
TestGroup lifetimeTests();

namespace {

using GroupOf = TestGroup (*)();

const GroupOf kGroups[] = {
    binaryTests, factoryTests, classTests, hooksTests,  paramsTests,
    stateTests,  fuzzTests,    allocTests, stressTests, lifetimeTests,
};

}  // namespace

const char* resultWord(Result result) {
    return result == Result::Pass ? "PASS" : result == Result::Fail ? "FAIL" : "SKIP";
}

std::vector<const TestCase*> allTests() {
    std::vector<const TestCase*> tests;
    for (GroupOf group : kGroups) {
        TestGroup table = group();
        for (std::size_t i = 0; i < table.count; ++i) tests.push_back(&table.tests[i]);
    }
    return tests;
}

const TestCase* findTest(const std::string& name) {
    for (const TestCase* test : allTests())
        if (name == test->name) return test;
    return nullptr;
}

}  // namespace validator
