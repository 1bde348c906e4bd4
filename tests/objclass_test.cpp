// Object classes, the custom class and object instances.
#include <string>
#include <vector>

#include "rokQObjClass.h"
#include "test_support.h"

namespace {

constexpr char kTestSite[] = "tests/objclass_test.cpp";
// The file and line that CreateObj reports for its allocation, so the text must follow that line
// when the header above it grows or shrinks.
const std::string kObjSite = "code/_INCLUDE/rokQObjClass.h:66";

// Allocates with the form of new that takes a source location, as the plug-ins do. The caller owns
// the result and deletes it after its instances.
template <typename Class>
Class* newClass() {
    return new (kTestSite, 2) Class;
}

using ObjectClass = HostTest;

TEST_F(ObjectClass, FreshClassAnswersIdOneSizeZero) {
    auto* objects = newClass<rokObjClass>();
    EXPECT_EQ(objects->GetClassID(), 1u);
    EXPECT_EQ(objects->GetDataSize(), 0u);
    EXPECT_EQ(objects->objWord1, 0);
    objects->SetClassID(7);
    // Zero is not taken as an ID: the 7 set just before stays in place.
    objects->SetClassID(0);
    EXPECT_EQ(objects->GetClassID(), 7u);
    // GetDataSize of the base class reads this field, so a direct write is enough to change the
    // answer.
    objects->dataSize = 24;
    EXPECT_EQ(objects->GetDataSize(), 24u);
    // The plain object class answers 0 even to "custom"; only rokCustomClass is expected to answer
    // 1.
    EXPECT_EQ(objects->Identify(Text("custom")), 0);
    delete objects;
}

TEST_F(ObjectClass, FirstReferencePrintsTheLineAgainAfterCountReturnsToZero) {
    auto* objects = newClass<rokObjClass>();
    objects->Setup(Text("crate"), Text(""), Text(""), nullptr);
    // Drops the record of the class's own allocation, which would otherwise stand ahead of the two
    // instance allocations compared below.
    qvRecord_Clear();
    rokObj* first = objects->CreateObj();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(qvKernel_ConsoleText(), "\n  Creating object: 'crate'");
    EXPECT_EQ(objects->GetRefCount(), 1);
    rokObj* second = objects->CreateObj();
    EXPECT_EQ(objects->GetRefCount(), 2);
    // The count went from 1 to 2, and only a step from 0 to 1 prints, so the console still holds
    // one line.
    EXPECT_STREQ(qvKernel_ConsoleText(), "\n  Creating object: 'crate'");
    EXPECT_EQ(leakReports(), (std::vector<std::string>{"Alloc " + kObjSite, "Alloc " + kObjSite}));
    delete first;
    delete second;
    EXPECT_EQ(objects->GetRefCount(), 0);
    // With the console emptied, the line checked next can come only from the third object.
    qvKernel_ClearConsole();
    delete objects->CreateObj();
    EXPECT_STREQ(qvKernel_ConsoleText(), "\n  Creating object: 'crate'");
    delete objects;
}

TEST_F(ObjectClass, UnnamedClassPrintsEmptyQuotes) {
    auto* objects = newClass<rokCustomClass>();
    delete objects->CreateObj();
    EXPECT_STREQ(qvKernel_ConsoleText(), "\n  Creating object: ''");
    delete objects;
}

TEST_F(ObjectClass, FailedCreateObjTakesNoReferenceAndPrintsNothing) {
    auto* objects = newClass<rokObjClass>();
    // The class is already allocated, so the failure falls on the next allocation, which is the
    // instance.
    rokPlatform_FailAllocation(1);
    EXPECT_EQ(objects->CreateObj(), nullptr);
    EXPECT_EQ(objects->GetRefCount(), 0);
    EXPECT_STREQ(qvKernel_ConsoleText(), "");
    // The last entry is the one wanted, because the class's own allocation comes earlier in the
    // list. A failure report carries the size before the location.
    EXPECT_EQ(leakReports().back(),
              "AllocFailed " + std::to_string(sizeof(rokObj)) + " " + kObjSite);
    delete objects;
}

TEST_F(ObjectClass, InstanceReportsItsClassAndTheClassName) {
    auto* objects = newClass<rokCustomClass>();
    // The instance must not take its size from its class: this 99 is set, yet both size queries
    // below answer 0.
    objects->dataSize = 99;
    rokObj* instance = objects->CreateObj();
    EXPECT_EQ(instance->GetClass(), objects);
    EXPECT_EQ(instance->GetName(), objects->GetName()) << "the very same pointer";
    objects->Setup(Text("renamed"), Text(""), Text(""), nullptr);
    EXPECT_STREQ(instance->GetName(), "renamed");
    EXPECT_EQ(instance->GetDataSize(), 0u);
    EXPECT_EQ(instance->GetDataSize_2(), 0u);
    // The base hooks leave the caller's pointer alone, so it is still null after a load and a
    // save.
    unsigned char* data = nullptr;
    instance->LoadData(&data);
    instance->SaveData_2(&data);
    EXPECT_EQ(data, nullptr);
    // The instance goes first, since its destructor gives a reference back to the class.
    delete instance;
    delete objects;
}

TEST_F(ObjectClass, CustomClassIdentifiesAsCustomInAnyCase) {
    auto* custom = newClass<rokCustomClass>();
    struct Case {
        const char* kind;
        int expected;
    };
    // The match ignores case but covers the whole string: a trailing blank, one letter more or one
    // letter less gives 0, and so does null.
    for (Case c : {Case{"custom", 1},
                   {"CUSTOM", 1},
                   {"CuStOm", 1},
                   {"custom ", 0},
                   {"customs", 0},
                   {"", 0},
                   {"custo", 0},
                   {nullptr, 0}})
        EXPECT_EQ(custom->Identify(c.kind ? static_cast<char*>(Text(c.kind)) : nullptr), c.expected)
            << (c.kind ? c.kind : "(null)");
    delete custom;
}

TEST_F(ObjectClass, CustomHooksRefuseWithEFail) {
    auto* custom = newClass<rokCustomClass>();
    float instance[15] = {};
    // The code is spelled out here once, so this check does not depend on how E_FAIL is defined.
    EXPECT_EQ(custom->CreateCustomStatic(nullptr, nullptr), static_cast<int32_t>(0x80004005u));
    EXPECT_EQ(custom->CreateCustomDynamic(nullptr), E_FAIL);
    EXPECT_EQ(custom->CreateCustomDynamic(instance), E_FAIL);
    EXPECT_EQ(qvRecord_Count(), 1) << "only the class's own allocation";
    delete custom;
}

TEST_F(ObjectClass, WorldEventForwardsToTheClassesDynamicHook) {
    struct Counting : rokCustomClass {
        int calls = 0;
        // Returning the new count lets one call prove two things: the hook ran, and its result
        // came back through CreateCustomDynamicEvent.
        rokLong CreateCustomDynamic(float* const) override { return ++calls; }
    };
    auto* custom = newClass<Counting>();
    float instance[15] = {};
    EXPECT_EQ(custom->CreateCustomDynamicEvent(instance), 1);
    EXPECT_EQ(custom->calls, 1);
    delete custom;
}

using Copies = HostTest;

TEST_F(Copies, ClassCopiesCarryTheAddedWords) {
    auto* source = newClass<rokCustomClass>();
    source->objWord1 = 11;
    source->dataSize = 22;
    source->objWord3 = 33;
    source->Setup(Text("src"), Text(""), Text(""), nullptr);
    int32_t bound = 0;
    // Gives the source one parameter, so that the copy's paramCount of 0 shows that parameters
    // stay behind when a class is copied.
    source->AddParam(new rokParam("n", &bound, -1));
    {
        rokCustomClass copy(*source);
        EXPECT_EQ(copy.objWord1, 11);
        EXPECT_EQ(copy.dataSize, 22u);
        EXPECT_EQ(copy.objWord3, 33);
        EXPECT_EQ(copy.Identify(Text("custom")), 1) << "a copy is of the constructed class";
        EXPECT_EQ(copy.paramCount, 0);
        rokObjClass plain;
        plain = *source;
        EXPECT_EQ(plain.dataSize, 22u);
        EXPECT_STREQ(plain.name, "src");
        EXPECT_EQ(plain.Identify(Text("custom")), 0) << "assignment keeps the target's class";
    }
    delete source;
}

TEST_F(Copies, InstanceCopiesHoldReferencesOfTheirOwn) {
    auto* first = newClass<rokObjClass>();
    auto* second = newClass<rokObjClass>();
    rokObj* instance = first->CreateObj();
    {
        rokObj copy(*instance);
        EXPECT_EQ(first->GetRefCount(), 2);
        rokObj other(second);
        // Assignment moves the reference: other gives up its hold on second (1 to 0) and takes one
        // on first (2 to 3).
        other = copy;
        EXPECT_EQ(first->GetRefCount(), 3);
        EXPECT_EQ(second->GetRefCount(), 0);
        rokObj& same = other;
        other = same;  // self-assignment keeps the count
        EXPECT_EQ(first->GetRefCount(), 3);
    }
    // Leaving the block destroyed copy and other, which takes the count from 3 to 1; the one left
    // belongs to instance.
    EXPECT_EQ(first->GetRefCount(), 1);
    delete instance;
    EXPECT_EQ(first->GetRefCount(), 0);
    delete first;
    delete second;
}

}  // namespace
