// The factory group: CreateObjClass and the deletion of what it makes. These tests alone blame
// what making and deleting a class leaves; the others allow for it.
#include "registry.h"

namespace validator {

namespace {

Outcome factoryCreateDelete(TestContext& context) {
    PluginClass cls = context.factory.make();
    if (!cls) return fail("CreateObjClass gave no class");
    cls.destroy();
    std::string leaks = context.leaks();
    return leaks.empty() ? pass() : fail("after deleting the class: " + leaks);
}

Outcome factoryRepeated(TestContext& context) {
    for (int i = 1; i <= 100; ++i) {
        PluginClass cls = context.factory.make();
        if (!cls) return fail("CreateObjClass gave no class on call " + std::to_string(i));
        cls.destroy();
        std::string leaks = context.leaks();
        if (!leaks.empty())
            return fail("after create and delete " + std::to_string(i) + ": " + leaks);
    }
    return pass("100 classes made and deleted");
}

const TestCase kTests[] = {
    {"factory.create-delete", "CreateObjClass gives a class; deleting it balances the leak tracker",
     Fixture::Bare, factoryCreateDelete},
    {"factory.repeated", "100 classes made and deleted in turn, the tracker balanced after each",
     Fixture::Bare, factoryRepeated},
};

}  // namespace

TestGroup factoryTests() { return groupOf(kTests); }

}  // namespace validator
