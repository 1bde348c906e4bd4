// Allocation-failure sweeps: every allocation of a scenario fails in turn, once (the next one
// succeeds) and from then on (every one after fails too), for N = 1, 2, ... until a run goes
// through with nothing injected. Tracked blocks and the records and texts from the ordinary
// heap count alike. After each run: no crash, the leak tracker balanced, and the documented
// result. The sanitizer build runs the same sweeps under AddressSanitizer and LeakSanitizer.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "scene/runner.h"
#include "test_support.h"
#include "tulLamp1.h"

// The framework's records and texts come from the nothrow forms of new: in this program they
// follow the same failure plan as the tracked blocks. The memory itself comes from the
// ordinary operator new, so that the ordinary delete releases it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (rokPlatform_AllocationShouldFail()) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (rokPlatform_AllocationShouldFail()) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

// A scenario runs against a clean host in a folder of its own and states what must hold of
// its result, whatever failed; it must leave nothing allocated.
struct Scenario {
    const char* name;
    void (*run)(const std::string& dir);
};

// Every listed entry is a record bound into the class, or an empty entry; count in 0 .. most.
void expectSoundList(rokModuleClass* cls, int most) {
    ASSERT_GE(cls->paramCount, 0);
    ASSERT_LE(cls->paramCount, most);
    for (int i = 0; i < cls->paramCount; ++i) {
        rokParam* record = cls->params[i];
        if (record == nullptr) continue;
        auto* field = static_cast<char*>(record->value);
        EXPECT_TRUE(field >= reinterpret_cast<char*>(cls) &&
                    field < reinterpret_cast<char*>(cls) + sizeof(tulLamp1Class))
            << record->name << " is not bound into its class";
    }
}

void factoryThenDelete(const std::string&) {
    rokCustomClass* lamp = CreateObjClass();
    if (lamp == nullptr) {
        // Documented: null, and the tracker told of the failure with the factory's site.
        EXPECT_EQ(recordedCalls({QV_CALL_MEM_ALLOC_FAILED}).size(), 1u);
        return;
    }
    expectSoundList(lamp, 7);
    char text[ROK_VALUE_TEXT_SIZE];
    for (int i = 0; rokParam* record = lamp->GetParam(i); ++i) record->GetValueText(text);
    delete lamp;
}

void setupAndChain(const std::string&) {
    rokCustomClass* first = CreateObjClass();
    rokCustomClass* second = CreateObjClass();
    if (first != nullptr) first->Setup(Text("first"), Text("a.txt"), Text("m"), nullptr);
    if (second != nullptr) {
        second->Setup(Text("second"), Text("b.txt"), Text("m"), first);
        EXPECT_EQ(second->GetClassID(), first != nullptr ? 2u : 1u);
    }
    delete second;
    delete first;
}

struct Wide : rokCustomClass {
    int32_t values[35] = {};
};

void growthPastThirty(const std::string&) {
    auto* wide = new ("tests/sweep_test.cpp", 1) Wide;
    if (wide == nullptr) return;
    for (int i = 0; i < 35; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%02d", i);
        wide->AddParam(new (std::nothrow) rokParam(name, &wide->values[i], -1));
    }
    // Dropped records leave no gap of their own; the kept ones stay in the order added.
    ASSERT_LE(wide->paramCount, 35);
    int previous = -1;
    for (int i = 0; i < wide->paramCount; ++i) {
        if (wide->params[i] == nullptr) continue;
        int index = std::atoi(wide->params[i]->name + 1);
        EXPECT_GT(index, previous);
        previous = index;
    }
    wide->Create();
    delete wide;
}

void objectsComeAndGo(const std::string&) {
    rokCustomClass* lamp = CreateObjClass();
    if (lamp == nullptr) return;
    rokObj* objects[3];
    int made = 0;
    for (rokObj*& object : objects) {
        object = lamp->CreateObj();
        made += object != nullptr ? 1 : 0;
    }
    EXPECT_EQ(lamp->GetRefCount(), made) << "a reference only for each object made";
    for (rokObj* object : objects) delete object;
    delete lamp;
}

void printSaveBackupCreate(const std::string& dir) {
    rokCustomClass* lamp = CreateObjClass();
    if (lamp == nullptr) return;
    const std::string file = dir + "/lights.txt";
    writeFile(file, "previous");
    lamp->Setup(Text("tulLamp1"), Text(file), Text("lights"), nullptr);
    lamp->PrintParams();
    int saved = lamp->Save(nullptr);
    // Documented: 1 with the new text in the file, or 0 with the previous file as it was.
    if (saved == 0) {
        EXPECT_EQ(readFile(file), "previous");
    } else {
        EXPECT_NE(readFile(file).find("module = lights"), std::string::npos);
    }
    lamp->Backup();
    EXPECT_EQ(lamp->Create(), 0);
    lamp->Save(nullptr);
    delete lamp;
}

void sampleSceneThroughTheHost(const std::string& dir) {
    std::ifstream scene(std::string(ROK_SOURCE_DIR) + "/scenes/sample.scene", std::ios::binary);
    ASSERT_TRUE(scene.good());
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::FILE* transcript = std::fopen("transcript.txt", "w");
    {
        SceneRunner runner(&CreateObjClass, transcript, RunOptions{});
        std::string error;
        runner.run(scene, "sample.scene", error);  // a null class stops it with a message
        EXPECT_TRUE(runner.finish()) << "the host found a leak";
    }
    std::fclose(transcript);
    std::filesystem::current_path(previous);
}

const Scenario kScenarios[] = {
    {"factory then delete", factoryThenDelete},
    {"set-up and chain", setupAndChain},
    {"parameter growth past 30 records", growthPastThirty},
    {"objects come and go", objectsComeAndGo},
    {"print, save, backup, create", printSaveBackupCreate},
    {"the sample scene through the host", sampleSceneThroughTheHost},
};

class AllocationSweep : public HostTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(AllocationSweep, EveryAllocationFailsInTurnOnceAndFromThenOn) {
    const Scenario& scenario = GetParam();
    for (bool persistent : {false, true}) {
        int runs = 0;
        for (int n = 1;; ++n, ++runs) {
            resetHost();
            std::string dir = makeTempDir("rok_sweep_");
            ASSERT_FALSE(dir.empty());
            if (persistent)
                rokPlatform_FailAllocationsFrom(n);
            else
                rokPlatform_FailAllocation(n);
            scenario.run(dir);
            int injected = rokPlatform_InjectedFailures();
            rokPlatform_FailAllocation(0);
            removeTree(dir);
            EXPECT_EQ(qvMemLeak_OutstandingCount(), 0) << scenario.name << ", allocation " << n;
            EXPECT_EQ(qvMemLeak_UnknownFreeCount(), 0) << scenario.name << ", allocation " << n;
            if (HasFailure()) return;
            if (injected == 0) break;  // the scenario ran whole: every allocation has failed once
            ASSERT_LT(n, 10000) << "no end to the allocations of " << scenario.name;
        }
        std::printf("sweep: %s, %s: %d allocations failed in turn, each run balanced\n",
                    scenario.name, persistent ? "from then on" : "once", runs);
        EXPECT_GT(runs, 0) << scenario.name << " allocates nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, AllocationSweep, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& tested) {
                             std::string name;
                             for (const char* c = tested.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

}  // namespace
