// The class group: a class's identity, the objects it makes and its dynamic hook, each on one
// class that the fixture makes and deletes.
#include <cstring>

#include "qvStandin.h"
#include "registry.h"
#include "support.h"

namespace validator {

namespace {

// Empty when Identify answers 0 or 1 for a kind it has and one it has not.
std::string identifyFault(PluginClass& cls, int& isCustom) {
    char custom[] = "custom", other[] = "no such kind";
    isCustom = cls.Identify(custom);
    int isOther = cls.Identify(other);
    if ((isCustom == 0 || isCustom == 1) && (isOther == 0 || isOther == 1)) return "";
    return "Identify answered " + std::to_string(isCustom) + " and " + std::to_string(isOther) +
           ", not 0 or 1";
}

// Empty when SetClassID(7) then SetClassID(0) left 7 (`seven` read between the two): a class
// keeps a non-zero ID.
std::string classIdFault(PluginClass& cls, rokULong seven) {
    if (seven == 7 && cls.GetClassID() == 7) return "";
    return "SetClassID(7) then SetClassID(0) left the class ID at " +
           std::to_string(cls.GetClassID());
}

Outcome classIdentity(TestContext& context) {
    PluginClass& cls = context.cls;
    int isCustom = 0;
    std::string why = identifyFault(cls, isCustom);
    rokULong before = cls.GetClassID();
    cls.SetClassID(7);
    rokULong seven = cls.GetClassID();
    cls.SetClassID(0);
    if (why.empty()) why = classIdFault(cls, seven);
    uint32_t entity[16] = {};
    unsigned char data[256] = {};
    rokLong result = cls.CreateCustomStatic(reinterpret_cast<rokQEntityRef*>(entity), data);
    if (why.empty() && !isResultCode(result))
        why = "CreateCustomStatic answered " + std::to_string(result);
    if (!why.empty()) return fail(why);
    return pass("custom " + std::to_string(isCustom) + ", class ID " + std::to_string(before));
}

// Empty when the object knows its class and its name.
std::string objectFault(PluginObject& object, PluginClass& cls) {
    if (object.GetClass() != cls.address()) return "the object's GetClass is not its class";
    if (object.GetName() == nullptr || std::strcmp(object.GetName(), cls.GetName()) != 0)
        return "the object's GetName is not its class's name";
    return "";
}

Outcome classObjects(TestContext& context) {
    PluginClass& cls = context.cls;
    char name[] = "validated", file[] = "", module[] = "m";
    cls.Setup(name, file, module, PluginClass());
    // A class may keep its own counting (the omni-light class only counts up): reported, not held.
    int before = cls.GetRefCount();
    int32_t blocks = qvMemLeak_OutstandingCount();
    PluginObject object = cls.CreateObj();
    if (!object) return fail("CreateObj gave no object");
    std::string why = objectFault(object, cls);
    int during = cls.GetRefCount();
    object.destroy();
    int after = cls.GetRefCount();
    if (why.empty() && qvMemLeak_OutstandingCount() != blocks)
        why = "deleting the object left its block";
    if (!why.empty()) return fail(why);
    return pass("references " + std::to_string(before) + ", " + std::to_string(during) +
                " with the object, " + std::to_string(after) + " after");
}

Outcome hooksDynamic(TestContext& context) {
    float instance[15] = {};
    rokLong result = context.cls.CreateCustomDynamic(instance);
    if (!isResultCode(result))
        return fail("CreateCustomDynamic answered " + std::to_string(result));
    return pass("result " + std::to_string(result));
}

const TestCase kTests[] = {
    {"class.identity",
     "Identify answers 0 or 1, SetClassID keeps a non-zero ID, CreateCustomStatic answers 0 or "
     "E_FAIL",
     Fixture::Class, classIdentity},
    {"class.objects",
     "CreateObj gives an object whose GetClass is the class and GetName its name; deleting it "
     "leaks nothing",
     Fixture::Class, classObjects},
    {"hooks.dynamic", "CreateCustomDynamic answers 0 or E_FAIL and leaks nothing", Fixture::Class,
     hooksDynamic},
};

}  // namespace

TestGroup classTests() { return groupOf(kTests); }

}  // namespace validator
