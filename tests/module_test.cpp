// The module class: tracked allocation, the parameter list, naming and chaining, printing,
// reference counting, destruction and copies.
#include <new>
#include <string>
#include <vector>

#include "qvMemLeak.h"
#include "rokQModule.h"
#include "test_support.h"

namespace {

constexpr char kTestSite[] = "tests/module_test.cpp";
const std::string kArraySite = "rok/rokQModule.h:50";

// A module class with fields of its own, as a plug-in class has.
struct Module : rokModuleClass {
    // Storage for the values that the parameter records point at; it lives as long as the module
    // that lists them.
    int32_t numbers[30] = {};
    int sortCalls = 0;
    // Names continue from the current paramCount, so addNumbers(1) and then addNumbers(9) give p00
    // to p09. The index into numbers wraps at 30, so longer lists share values instead of running
    // past the array.
    void addNumbers(int count, const char* prefix = "p") {
        for (int i = 0; i < count; ++i) {
            char paramName[32];
            std::snprintf(paramName, sizeof paramName, "%s%02d", prefix, paramCount);
            AddParam(new (std::nothrow) rokParam(paramName, &numbers[paramCount % 30], -1));
        }
    }
    // Counts the call before passing it on, which lets a test see whether Create came through the
    // vtable.
    void SortParams() override {
        ++sortCalls;
        rokModuleClass::SortParams();
    }
};

Module* newModule() { return new (kTestSite, 1) Module; }

// Covers the first paramCount entries and shows a null one as "(null)", so its position stays
// visible in comparisons.
std::vector<std::string> namesOf(rokModuleClass& module) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(module.paramCount));
    for (int i = 0; i < module.paramCount; ++i)
        names.push_back(module.params[i] != nullptr ? module.params[i]->name : "(null)");
    return names;
}

// A record that counts its own deletions.
int deletedRecords = 0;
// The module deletes its records as rokParam, and the virtual destructor brings that deletion
// here. The counter is shared by the tests, so each one sets it to 0 first.
struct CountedParam : rokParam {
    using rokParam::rokParam;
    ~CountedParam() override { ++deletedRecords; }
};

using TrackedAllocation = HostTest;

// The stand-in's leak tracker lists what is outstanding oldest first, whatever the blocks'
// addresses, and a change after a listing shows in the next one.
TEST_F(TrackedAllocation, TheTrackerListsOutstandingBlocksOldestFirst) {
    // Only the addresses matter: nothing is allocated or stored here, and the tracker is told
    // about each byte as if it were a block.
    static char blocks[2000];
    for (int i = 0; i < 2000; ++i)  // reported from the highest address down
        rokMemLeak_Alloc(&blocks[1999 - i], kTestSite, i);
    // Releases the blocks with even line numbers, which leaves 1, 3, 5 and so on up to 1999: 1000
    // entries.
    for (int i = 0; i < 2000; i += 2) rokMemLeak_Free(&blocks[1999 - i]);
    ASSERT_EQ(qvMemLeak_OutstandingCount(), 1000);
    qvLeak leak;
    for (int32_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(qvMemLeak_OutstandingAt(i, &leak), 1);
        EXPECT_EQ(leak.line, 2 * i + 1);
        EXPECT_EQ(leak.address, &blocks[1999 - (2 * i + 1)]);
    }
    // One past the last entry is refused with 0.
    EXPECT_EQ(qvMemLeak_OutstandingAt(1000, &leak), 0);
    rokMemLeak_Free(&blocks[1998]);  // the oldest goes; a new one comes last
    static char another;
    rokMemLeak_Alloc(&another, kTestSite, 5000);
    ASSERT_EQ(qvMemLeak_OutstandingAt(0, &leak), 1);
    EXPECT_EQ(leak.line, 3);
    ASSERT_EQ(qvMemLeak_OutstandingAt(999, &leak), 1);
    EXPECT_EQ(leak.line, 5000);
    // The entries still listed belong to made-up blocks that nobody will release.
    qvMemLeak_Reset();
}

TEST_F(TrackedAllocation, ZeroBytesMakeNoCallAtAll) {
    EXPECT_EQ(TrackedAlloc(0, kTestSite, 7), nullptr);
    TrackedFree(nullptr);
    // Counts recorded calls of every kind, so neither the empty request nor the null release may
    // reach the host.
    EXPECT_EQ(qvRecord_Count(), 0);
}

TEST_F(TrackedAllocation, BlockIsZeroFilledAndReportedWithItsSite) {
    auto* block = static_cast<unsigned char*>(TrackedAlloc(64, kTestSite, 7));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], 0) << i;
    TrackedFree(block);
    EXPECT_EQ(leakReports(), (std::vector<std::string>{"Alloc tests/module_test.cpp:7", "Free"}));
    // Both reports must carry the address the caller received, since that is how the tracker pairs
    // a release with its allocation.
    EXPECT_EQ(qvRecord_At(0)->address, block);
    EXPECT_EQ(qvRecord_At(1)->address, block);
}

TEST_F(TrackedAllocation, FailureIsReportedWithSizeAndSiteOnly) {
    // Makes the next platform allocation fail. The request must then give null and one AllocFailed
    // report, with no Alloc beside it.
    rokPlatform_FailAllocation(1);
    EXPECT_EQ(TrackedAlloc(123, kTestSite, 9), nullptr);
    EXPECT_EQ(leakReports(), (std::vector<std::string>{"AllocFailed 123 tests/module_test.cpp:9"}));
}

#if !defined(_WIN32)
// The layer of our own counts its live blocks; Windows keeps its own.
TEST_F(TrackedAllocation, FailedLockGivesTheBlockBack) {
    int liveBefore = rokPlatform_LiveBlockCount();
    // The allocation itself succeeds here and only the lock that turns the handle into an address
    // fails. TrackedAlloc has to free the handle again and report the same failure as for
    // exhausted memory.
    rokPlatform_FailLock(1);
    EXPECT_EQ(TrackedAlloc(32, kTestSite, 11), nullptr);
    EXPECT_EQ(leakReports(), (std::vector<std::string>{"AllocFailed 32 tests/module_test.cpp:11"}));
    EXPECT_EQ(rokPlatform_LiveBlockCount(), liveBefore) << "the allocated, unlocked block leaked";
}

// The layer of our own refuses addresses it did not hand out, or freed, without reading them
// (AddressSanitizer reports any read in the sanitizer build).
TEST_F(TrackedAllocation, FreedAndForeignAddressesAreRefusedUnread) {
    void* block = TrackedAlloc(16, kTestSite, 12);
    ASSERT_NE(block, nullptr);
    // Taken while the block is live. Of the four releases below only the first is valid, so the
    // count must drop by exactly one.
    int liveWith = rokPlatform_LiveBlockCount();
    TrackedFree(block);
    TrackedFree(block);  // a second release
    int onStack = 0;
    TrackedFree(&onStack);
    // An address inside a block of the ordinary heap, which the platform layer never handed out.
    auto* heap = new char[64];
    TrackedFree(heap + 8);
    delete[] heap;
    EXPECT_EQ(rokPlatform_LiveBlockCount(), liveWith - 1);
    EXPECT_EQ(GlobalHandle(block), nullptr);
    EXPECT_EQ(GlobalLock(&onStack), nullptr);
    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(&onStack), &onStack) << "a handle the layer never made comes back";
    // The three are the second release, the stack address and the address inside the heap block.
    // Each is reported to the tracker even though the platform layer refuses it.
    EXPECT_EQ(qvMemLeak_UnknownFreeCount(), 3) << "the tracker saw the three bad releases";
    qvMemLeak_Reset();
}

// Checks that removing blocks in mixed order never loses one that is still live.
TEST(PlatformLayer, ManyBlocksComeAndGoInAnyOrder) {
    constexpr int kBlocks = 5000;
    std::vector<void*> blocks;
    blocks.reserve(kBlocks);
    int liveBefore = rokPlatform_LiveBlockCount();
    for (int i = 0; i < kBlocks; ++i)
        blocks.push_back(GlobalLock(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8)));
    // The fixed seed makes a failure repeatable.
    std::mt19937 shuffle(7);
    std::shuffle(blocks.begin(), blocks.end(), shuffle);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        HGLOBAL handle = GlobalHandle(blocks[i]);
        ASSERT_NE(handle, nullptr) << i;
        GlobalUnlock(handle);
        ASSERT_EQ(GlobalFree(handle), nullptr) << i;
        // Looks up the next block right after a removal, while it is certainly still live. The
        // last round has no next block.
        if (i + 1 < blocks.size()) {
            ASSERT_NE(GlobalHandle(blocks[i + 1]), nullptr) << "lost after a removal";
        }
    }
    EXPECT_EQ(rokPlatform_LiveBlockCount(), liveBefore);
}
#endif

using ParamList = HostTest;

TEST_F(ParamList, ArrayGrowsInStepsOfTenNewBeforeOld) {
    Module* module = newModule();
    // Drops the report of the module's own block, so that only array allocations are counted
    // below.
    qvRecord_Clear();
    module->addNumbers(1);
    EXPECT_EQ(leakReports(), (std::vector<std::string>{"Alloc " + kArraySite}));
    rokParam** first = module->params;
    module->addNumbers(9);
    EXPECT_EQ(leakReports().size(), 1u) << "the 2nd to 10th parameters allocate nothing";
    // The array has not moved, so pointers into it stay valid until the eleventh parameter.
    EXPECT_EQ(module->params, first);
    for (int i = 0; i < 10; ++i) EXPECT_NE(module->params[i], nullptr);

    qvRecord_Clear();
    module->addNumbers(1);
    // The new array is allocated before the old one is freed, so the entries can be copied over
    // and a failed allocation loses nothing.
    EXPECT_EQ(leakReports(), (std::vector<std::string>{"Alloc " + kArraySite, "Free"}));
    EXPECT_EQ(qvRecord_At(1)->address, first);
    EXPECT_EQ(namesOf(*module).front(), "p00");
    EXPECT_EQ(namesOf(*module).back(), "p10");
    // The array now has room for 20, and the entries that are not yet used must be null.
    for (int i = 11; i < 20; ++i) EXPECT_EQ(module->params[i], nullptr) << "beyond paramCount";

    qvRecord_Clear();
    // The count goes from 11 to 21, past the 20 places, so the array grows exactly once more.
    module->addNumbers(10);
    EXPECT_EQ(leakReports(), (std::vector<std::string>{"Alloc " + kArraySite, "Free"}));
    EXPECT_EQ(module->paramCount, 21);
    delete module;
}

TEST_F(ParamList, FailedGrowthKeepsTheOldArrayAndDropsTheRecord) {
    Module* module = newModule();
    // Fills the first array, so the next AddParam has to grow it.
    module->addNumbers(10);
    rokParam** old = module->params;
    qvRecord_Clear();
    deletedRecords = 0;
    // The failure hits the growth of the array: the record below does not come from a tracked
    // block, so it is still created.
    rokPlatform_FailAllocation(1);
    module->AddParam(new CountedParam("lost", &module->numbers[0], -1));
    EXPECT_EQ(module->paramCount, 10);
    EXPECT_EQ(module->params, old);
    EXPECT_EQ(deletedRecords, 1) << "the class took ownership, so the record must go";
    // The request is for 20 pointers, the old 10 plus a step of 10: 160 bytes with 8-byte
    // pointers, 80 with 4-byte ones.
    EXPECT_EQ(leakReports(),
              (std::vector<std::string>{"AllocFailed " + std::to_string(20 * sizeof(void*)) + " " +
                                        kArraySite}));
    module->addNumbers(1);  // the next attempt grows normally
    EXPECT_EQ(module->paramCount, 11);
    delete module;
}

TEST_F(ParamList, LookupByIndexAndByName) {
    Module* module = newModule();
    // A module without parameters has no array yet, and both lookups must cope with that.
    EXPECT_EQ(module->GetParam(0), nullptr);
    EXPECT_EQ(module->GetParam(Text("anything")), nullptr);
    // These two names differ only in case, so a lookup matches both and the order of adding
    // decides.
    module->AddParam(new rokParam("Radius", &module->numbers[0], -1));
    module->AddParam(new rokParam("RADIUS", &module->numbers[1], -1));
    module->AddParam(new rokParam("fade", &module->numbers[2], -1));
    // Both ends of the range are checked: with three parameters the valid indexes are 0 to 2.
    EXPECT_EQ(module->GetParam(-1), nullptr);
    EXPECT_EQ(module->GetParam(3), nullptr);
    EXPECT_STREQ(module->GetParam(2)->name, "fade");
    EXPECT_EQ(module->GetParam(Text("rAdIuS")), module->params[0]) << "the earlier of two matches";
    EXPECT_EQ(module->GetParam(Text("FADE")), module->params[2]);
    // The whole name must match; a prefix is not enough.
    EXPECT_EQ(module->GetParam(Text("fad")), nullptr);
    EXPECT_EQ(module->GetParam(static_cast<char*>(nullptr)), nullptr);
    delete module;
}

TEST_F(ParamList, SortOrdersNamesCaseInsensitivelyWithUnsignedBytes) {
    Module* module = newModule();
    for (const char* name :
         {"radius", "Color", "a_b", "aB", "fade", "fad", "Z9", "z10", "\xE9t\xE9"})
        module->AddParam(new rokParam(name, &module->numbers[0], -1));
    module->SortParams();
    // "a_b" comes before "aB" because letters are compared in lower case: the underscore is 0x5F
    // and b is 0x62, while a capital B would be 0x42. "z10" precedes "Z9" because 1 is below 9,
    // character by character. The byte 0xE9 counts as 233 and sorts last; as a signed char it
    // would be -23 and come first.
    EXPECT_EQ(namesOf(*module), (std::vector<std::string>{"a_b", "aB", "Color", "fad", "fade",
                                                          "radius", "z10", "Z9", "\xE9t\xE9"}));
    delete module;
}

TEST_F(ParamList, CreateSortsThroughTheSlotOnlyWhenAsked) {
    Module* module = newModule();
    module->AddParam(new rokParam("b", &module->numbers[0], -1));
    module->AddParam(new rokParam("a", &module->numbers[1], -1));
    // With the flag off, Create still succeeds and leaves the parameters in the order they were
    // added.
    module->sortOnCreate = false;
    EXPECT_EQ(module->Create(), 0);
    EXPECT_EQ(namesOf(*module), (std::vector<std::string>{"b", "a"}));
    module->sortOnCreate = true;
    rokModuleClass* asHost = module;
    EXPECT_EQ(asHost->Create(), 0);
    // One call in all: the first Create did not sort, and the second, made through the base class,
    // reached the override.
    EXPECT_EQ(module->sortCalls, 1) << "Create must sort through the virtual SortParams";
    EXPECT_EQ(namesOf(*module), (std::vector<std::string>{"a", "b"}));
    delete module;
}

TEST_F(ParamList, EmptyModuleChangesNothingAndPrintsNothing) {
    Module* module = newModule();
    // There is no array at this point, so sorting, creating and printing all have to accept a null
    // params with a count of 0.
    module->SortParams();
    EXPECT_EQ(module->Create(), 0);
    module->PrintParams();
    EXPECT_STREQ(qvKernel_ConsoleText(), "");
    delete module;
}

TEST_F(ParamList, PrintNumbersFromOneRightAlignedInTwoColumns) {
    Module* module = newModule();
    module->addNumbers(11);
    module->numbers[9] = -7;
    module->PrintParams();
    std::string expected;
    // Builds the same text by hand: the first line is " 1: p00 = 0" and the tenth "10: p09 = -7".
    // The number starts at 1, while the name keeps the index that starts at 0.
    for (int i = 0; i < 11; ++i)
        expected += "\n" + std::string(i < 9 ? " " : "") + std::to_string(i + 1) + ": p" +
                    (i < 10 ? "0" : "") + std::to_string(i) + " = " + (i == 9 ? "-7" : "0");
    EXPECT_EQ(std::string(qvKernel_ConsoleText()), expected);
    delete module;
}

TEST_F(ParamList, NullEntriesArePassedOverAndSortLast) {
    Module* module = newModule();
    module->AddParam(new rokParam("b", &module->numbers[0], -1));
    // A null record is accepted and takes a place in the list, so paramCount becomes 3 in this
    // test.
    module->AddParam(nullptr);
    module->AddParam(new rokParam("a", &module->numbers[1], -1));
    EXPECT_EQ(module->GetParam(Text("a")), module->params[2]);
    EXPECT_EQ(module->GetParam(1), nullptr);
    module->PrintParams();
    // The null entry prints nothing but keeps its number, so the listing goes from 1 to 3.
    EXPECT_STREQ(qvKernel_ConsoleText(), "\n 1: b = 0\n 3: a = 0");
    module->SortParams();
    EXPECT_EQ(namesOf(*module), (std::vector<std::string>{"a", "b", "(null)"}));
    delete module;
}

using Identity = HostTest;

TEST_F(Identity, SetupTakesNameThenFileThenModuleAndDerivesTheClassId) {
    Module* module = newModule();
    Module* other = newModule();
    EXPECT_EQ(module->classId, 1u);
    module->Setup(Text("lamp"), Text("data/lights.txt"), Text("lights"), nullptr);
    EXPECT_STREQ(module->GetName(), "lamp");
    EXPECT_STREQ(module->fileName, "data/lights.txt");
    EXPECT_STREQ(module->GetModule(), "lights");
    // The getter returns a pointer into the object, so it is valid only while the module lives,
    // and SetModule changes the text behind it.
    EXPECT_EQ(module->GetModule(), module->module) << "the object's own array";
    EXPECT_EQ(module->classId, 1u) << "no next class keeps the ID";
    other->classId = 5;
    module->Setup(Text("lamp"), Text("f"), Text("m"), other);
    // With a next class the ID becomes that class's ID plus one: 5 + 1 = 6.
    EXPECT_EQ(module->classId, 6u);
    EXPECT_EQ(module->GetNext(), other);
    module->SetNext(nullptr);
    EXPECT_EQ(module->GetNext(), nullptr);
    // The ID is worked out in Setup only, so relinking the chain later leaves the numbering as it
    // was.
    EXPECT_EQ(module->classId, 6u) << "SetNext never changes the ID";
    module->SetModule(Text("other"));
    EXPECT_STREQ(module->GetModule(), "other");
    delete other;
    delete module;
}

TEST_F(Identity, OverlongTextsAreCutToTheirArrays) {
    Module* module = newModule();
    std::string longName(300, 'n'), longPath(400, 'f'), longModule(100, 'm');
    module->Setup(Text(longName), Text(longPath), Text(longModule), nullptr);
    // The arrays for name and module have 64 bytes, so 63 characters and the ending zero fit.
    EXPECT_EQ(std::string(module->name), std::string(63, 'n'));
    // One character fewer than the 256-byte array could hold: 254, not 255.
    EXPECT_EQ(std::string(module->fileName), std::string(254, 'f'))
        << "a cut name is marked in the last byte";
    EXPECT_EQ(std::string(module->module), std::string(63, 'm'));
    // next lies directly behind fileName in the object, so a write past the array would show up
    // here.
    EXPECT_EQ(module->next, nullptr) << "the cut file name overran into next";
    module->SetModule(Text(longName));
    EXPECT_EQ(std::string(module->module), std::string(63, 'n'));
    delete module;
}

TEST_F(Identity, ReferenceCountIsBookkeepingOnly) {
    Module* module = newModule();
    module->Release();
    // The count may go below zero. Neither reaching zero nor passing it destroys the module or
    // prints anything.
    EXPECT_EQ(module->GetRefCount(), -1);
    module->AddRef();
    module->AddRef();
    EXPECT_EQ(module->GetRefCount(), 1);
    EXPECT_STREQ(qvKernel_ConsoleText(), "");
    delete module;
}

using Destruction = HostTest;

TEST_F(Destruction, RecordsThenArrayThenObjectBlock) {
    Module* module = newModule();
    deletedRecords = 0;
    module->AddParam(new CountedParam("a", &module->numbers[0], -1));
    module->AddParam(nullptr);
    module->AddParam(new CountedParam("b", &module->numbers[1], -1));
    // Kept because params can no longer be read once the module is deleted.
    void* array = module->params;
    qvRecord_Clear();
    // Deletes through the base class, as a host does, so the virtual destructor has to reach the
    // derived class.
    delete static_cast<rokModuleClass*>(module);
    EXPECT_EQ(deletedRecords, 2);
    // Two tracked releases, the array and then the object. The records are counted by
    // deletedRecords instead, and the null entry is passed over.
    ASSERT_EQ(leakReports(), (std::vector<std::string>{"Free", "Free"}));
    EXPECT_EQ(qvRecord_At(0)->address, array);
    EXPECT_EQ(qvRecord_At(1)->address, module);
}

TEST_F(Destruction, NewYieldsNullWhenNoBlockIsLeft) {
    rokPlatform_FailAllocation(1);
    // The framework's operator new returns null instead of throwing, and the constructor then does
    // not run, so callers have to check the result.
    EXPECT_EQ(newModule(), nullptr);
    EXPECT_EQ(leakReports(),
              (std::vector<std::string>{"AllocFailed " + std::to_string(sizeof(Module)) +
                                        " tests/module_test.cpp:1"}));
}

using Copies = HostTest;

TEST_F(Copies, CopyStartsWithAnEmptyListOfItsOwn) {
    Module* source = newModule();
    source->addNumbers(3);
    // The module is linked to itself only to have a pointer other than null whose copy can be
    // compared.
    source->Setup(Text("lamp"), Text("file"), Text("mod"), source);
    source->refCount = 4;
    {
        // The copy lives on the stack and is destroyed at the end of this block. If it shared the
        // source's list, its destructor would delete the records that the checks after the block
        // still read.
        rokModuleClass copy(*source);
        EXPECT_STREQ(copy.name, "lamp");
        EXPECT_STREQ(copy.fileName, "file");
        EXPECT_STREQ(copy.module, "mod");
        EXPECT_EQ(copy.next, source);
        EXPECT_EQ(copy.classId, source->classId);
        EXPECT_EQ(copy.refCount, 4);
        // An empty list is the one difference from the source; the texts, the link, the ID and the
        // count are copied.
        EXPECT_EQ(copy.params, nullptr);
        EXPECT_EQ(copy.paramCount, 0);
    }
    EXPECT_EQ(source->paramCount, 3);
    EXPECT_STREQ(source->params[2]->name, "p02") << "the source's records survive the copy";
    delete source;
}

TEST_F(Copies, AssignmentKeepsTheTargetsOwnList) {
    Module* source = newModule();
    Module* target = newModule();
    source->addNumbers(2, "s");
    target->addNumbers(1, "t");
    source->Setup(Text("src"), Text("f"), Text("m"), nullptr);
    source->sortOnCreate = false;
    rokModuleClass& asBase = *target;
    // Assigning through the base reference runs the framework's operator alone. Assigning one
    // Module to another would also copy numbers and sortCalls.
    rokModuleClass& result = (asBase = *source);
    EXPECT_EQ(&result, target);
    EXPECT_STREQ(target->name, "src");
    EXPECT_FALSE(target->sortOnCreate);
    // The target keeps its own record, so each list still has one owner and both modules can be
    // deleted.
    EXPECT_EQ(target->paramCount, 1);
    EXPECT_STREQ(target->params[0]->name, "t00");
    rokModuleClass& same = asBase;
    asBase = same;  // self-assignment changes nothing
    EXPECT_STREQ(target->name, "src");
    delete source;
    delete target;
}

}  // namespace
