// The omni-light plug-in: the factory, the class's parameters, and the light that each
// dynamic instance spawns through the host.
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "slot_tables.h"
#include "test_support.h"
#include "tulLamp1.h"

namespace {

// Both site texts are compared whole against the allocation reports, so the path and the number
// after the colon have to match exactly.
const std::string kFactorySite = "code/customs/tulLamp1/tulLamp1.cpp:149";
const std::string kArraySite = "rok/rokQModule.h:50";
// The hex escape ends at the underscore, which is no hex digit, so the name starts with the single
// byte 0xF2. The expected call text in kGetExplosion needs the same bytes.
const char kExplosionName[] = "\xF2_ExplosionID";

// Comparing bits tells apart what == cannot: a NaN never equals itself, and -0.0 equals 0.0.
uint32_t floatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
float bitsToFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Walks the records by index until GetParam returns null, so the texts come out in the array's
// current order. Tests use that to see the order change after Create.
std::vector<std::string> valueTexts(rokModuleClass& module) {
    std::vector<std::string> texts;
    for (int i = 0; rokParam* record = module.GetParam(i); ++i) {
        char text[ROK_VALUE_TEXT_SIZE];
        record->GetValueText(text);
        texts.push_back(record->name + std::string("=") + text);
    }
    return texts;
}

// A class fresh from the factory, set up first in the chain, with the call record cleared.
class Lamp : public HostTest {
protected:
    // Setup gets no previous class, which gives this lamp class id 1. Clearing the record last
    // keeps construction and setup calls out of the lists the tests compare. If the factory
    // returns null, the assertion ends SetUp and the test body does not run.
    void SetUp() override {
        HostTest::SetUp();
        lamp = static_cast<tulLamp1Class*>(CreateObjClass());
        ASSERT_NE(lamp, nullptr);
        lamp->Setup(Text("tulLamp1"), Text("lights.txt"), Text("lights"), nullptr);
        qvRecord_Clear();
    }
    // The lamp goes before the host's own teardown. Deleting through the base pointer relies on a
    // virtual destructor, and a null lamp is harmless here.
    void TearDown() override {
        delete static_cast<rokModuleClass*>(lamp);
        HostTest::TearDown();
    }
    void setVar(const char* name, int32_t value) { qvObj_Poke(qvObj_Handle(name), value); }
    // The worked example's instance: elements 0..2 and 12..14 set, the rest NaN (never read).
    int32_t spawn() {
        float instance[15];
        // NaN marks the elements that must not be used: if one entered the position sum, it would
        // show up in the recorded call instead of 100 3.5 -50.
        for (float& element : instance) element = std::numeric_limits<float>::quiet_NaN();
        // Elements 0..2 are added to 12..14 to give the light's position: 0 + 100 = 100, 1.5 + 2 =
        // 3.5 and 0 + -50 = -50.
        instance[0] = 0.0f, instance[1] = 1.5f, instance[2] = 0.0f;
        instance[12] = 100.0f, instance[13] = 2.0f, instance[14] = -50.0f;
        // Calling through the base type takes the same virtual path as a host that knows only the
        // custom class.
        rokCustomClass* asHost = lamp;
        return asHost->CreateCustomDynamic(instance);
    }
    tulLamp1Class* lamp = nullptr;
};

TEST_F(Lamp, WorkedExampleMakesFourHostCallsInOrder) {
    EXPECT_EQ(spawn(), 0);
    // The class id is set just before the effect call and put back to 0 right after it. The second
    // 20 is the height: its default of -1 is below zero, so the radius stands in.
    EXPECT_EQ(recordedCalls(), (std::vector<std::string>{
                                   "SetVar n_CusReateClassID 1",
                                   "OmniLight (100 3.5 -50) 20 20 1000 500 0xFFFFFFFF 1",
                                   "SetVar n_CusReateClassID 0",
                                   "GetVar n_LocalOnly",
                               }));
    ASSERT_EQ(qvEffect_LightCount(), 1);
    // With non_local and n_LocalOnly both 0, neither the flag in word 1 nor the id in word 13 is
    // written, so the record keeps its zeros.
    for (uint32_t word : qvEffect_LightAt(0)->entity) EXPECT_EQ(word, 0u);
}

// One row of the decision table: the settings going in, the exact calls expected, and the two
// record words afterwards. Rows that make no light leave the words at 0, and those are not
// checked.
struct Branch {
    const char* what;
    int32_t nonLocal, localOnly, explosion;
    bool effectFails;
    std::vector<std::string> calls;  // variable reads and writes and the effect call
    uint32_t word1, word13;          // the record's words; the record starts 0x00000011 / 0xEEEE
};

const std::string kSet1 = "SetVar n_CusReateClassID 1", kSet0 = "SetVar n_CusReateClassID 0";
const std::string kLight = "OmniLight (100 3.5 -50) 20 20 1000 500 0xFFFFFFFF 1";
const std::string kNoLight = kLight + " -> null";
const std::string kGetLocal = "GetVar n_LocalOnly", kGetExplosion = "GetVar \xF2_ExplosionID";

TEST_F(Lamp, EveryBranchReadsExactlyTheVariablesItNeeds) {
    // A non-local light first reads n_LocalOnly and, if that is set, the explosion id; an id of 0
    // then holds the light back. After a light is made, n_LocalOnly is read again, and if set, the
    // explosion id goes into word 13, even when it is 0. The values -2 and 3 show that nonzero
    // counts as set, not just 1.
    const std::vector<Branch> branches = {
        {"local light, world not local-only",
         0,
         0,
         0,
         false,
         {kSet1, kLight, kSet0, kGetLocal},
         0x11,
         0xEEEE},
        {"local light, local-only, no explosion",
         0,
         1,
         0,
         false,
         {kSet1, kLight, kSet0, kGetLocal, kGetExplosion},
         0x11,
         0},
        {"local light, local-only, explosion 7",
         0,
         3,
         7,
         false,
         {kSet1, kLight, kSet0, kGetLocal, kGetExplosion},
         0x11,
         7},
        {"non-local light, world not local-only",
         1,
         0,
         9,
         false,
         {kGetLocal, kSet1, kLight, kSet0, kGetLocal},
         0x00100011,
         0xEEEE},
        {"non-local light held back", 1, 1, 0, false, {kGetLocal, kGetExplosion}, 0, 0},
        {"non-local light, explosion 5",
         -2,
         1,
         5,
         false,
         {kGetLocal, kGetExplosion, kSet1, kLight, kSet0, kGetLocal, kGetExplosion},
         0x00100011,
         5},
        {"effect fails, local light", 0, 1, 5, true, {kSet1, kNoLight, kSet0}, 0, 0},
        {"effect fails, non-local light", 1, 0, 0, true, {kGetLocal, kSet1, kNoLight, kSet0}, 0, 0},
    };
    // Nonzero starting words separate a kept value from an overwritten one. For a non-local light,
    // 0x11 becomes 0x00100011, which shows that the flag is added to the bits already there;
    // 0xEEEE in word 13 means nothing was stored.
    uint32_t initial[QV_ENTITY_WORDS] = {};
    initial[1] = 0x11;
    initial[13] = 0xEEEE;
    for (const Branch& branch : branches) {
        SCOPED_TRACE(branch.what);
        qvEffect_Reset();  // the variables stay: the class holds their handles
        qvEffect_SetInitialWords(initial);
        lamp->non_local = branch.nonLocal;
        setVar("n_LocalOnly", branch.localOnly);
        setVar(kExplosionName, branch.explosion);
        if (branch.effectFails) qvEffect_FailNext(1);
        // Cleared after the row's variables are prepared, so the record holds only what spawn
        // causes.
        qvRecord_Clear();

        EXPECT_EQ(spawn(), 0);
        EXPECT_EQ(recordedCalls({QV_CALL_GET_VAR, QV_CALL_SET_VAR, QV_CALL_OMNI_LIGHT}),
                  branch.calls);
        // The id variable must be 0 again on every path, including the one where the effect call
        // returns null.
        EXPECT_EQ(qvObj_Peek(qvObj_Handle("n_CusReateClassID")), 0);
        // The search needs an exact match, so the failing rows, whose text ends in " -> null", do
        // not count as a light made.
        bool lightMade =
            std::find(branch.calls.begin(), branch.calls.end(), kLight) != branch.calls.end();
        // This has to be fatal, because the checks below read light 0, which exists only when the
        // count is right.
        ASSERT_EQ(qvEffect_LightCount(), lightMade ? 1 : 0);
        if (lightMade) {
            EXPECT_EQ(qvEffect_LightAt(0)->entity[1], branch.word1);
            EXPECT_EQ(qvEffect_LightAt(0)->entity[13], branch.word13);
        }
    }
}

TEST_F(Lamp, HeightBelowZeroMeansTheRadiusOtherwiseItPassesBitForBit) {
    struct Case {
        float height, radius, expected;
    };
    // A NaN is not below zero in a comparison, and neither is -0.0, so both must pass through as
    // the height instead of being replaced by the radius.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Signalling NaNs, which an x87 load would quiet on a 32-bit build.
    const float signalling = bitsToFloat(0x7F800001u),
                negativeSignalling = bitsToFloat(0xFF800001u);
    // The rows with a negative height expect the radius: -0.5 with radius 7 gives 7. The last row
    // does the same with a NaN radius, whose exact bits must survive the substitution.
    for (Case c : {Case{-1.0f, 20.0f, 20.0f},
                   {-0.5f, 7.0f, 7.0f},
                   {0.0f, 20.0f, 0.0f},
                   {-0.0f, 20.0f, -0.0f},
                   {nan, 20.0f, nan},
                   {3.0f, 20.0f, 3.0f},
                   {signalling, 20.0f, signalling},
                   {-1.0f, negativeSignalling, negativeSignalling}}) {
        qvEffect_Reset();
        lamp->height = c.height;
        lamp->radius = c.radius;
        spawn();
        ASSERT_EQ(qvEffect_LightCount(), 1);
        // Compared as bits, since a float comparison would fail on every NaN row and would accept
        // 0.0 where -0.0 is expected.
        EXPECT_EQ(floatBits(qvEffect_LightAt(0)->height), floatBits(c.expected))
            << "height " << c.height << " radius " << c.radius;
        EXPECT_EQ(floatBits(qvEffect_LightAt(0)->radius), floatBits(c.radius));
    }
}

TEST_F(Lamp, EffectGetsTheClassesSettingsAndItsChainedClassId) {
    rokModuleClass* previous = CreateObjClass();
    // The lamp takes the previous class's id plus one, so 5 here leads to 6 in the recorded
    // SetVar. This second Setup replaces the id of 1 from the fixture.
    previous->classId = 5;
    lamp->Setup(Text("tulLamp1"), Text(""), Text(""), previous);
    lamp->duration = 250;
    lamp->fade = -3;
    lamp->color = 0x11223344u;
    lamp->replicate = 4;
    lamp->radius = 2.5f;
    // A height of 1 is not negative, so it reaches the effect as it is, next to the radius of 2.5.
    lamp->height = 1.0f;
    qvRecord_Clear();
    spawn();
    EXPECT_EQ(recordedCalls({QV_CALL_SET_VAR, QV_CALL_OMNI_LIGHT}),
              (std::vector<std::string>{"SetVar n_CusReateClassID 6",
                                        "OmniLight (100 3.5 -50) 2.5 1 250 -3 0x11223344 4",
                                        "SetVar n_CusReateClassID 0"}));
    delete previous;
}

TEST_F(Lamp, WorldEventReachesTheLampThroughItsLastSlot) {
    // All fifteen elements are zero, so the light sits at the origin; only the return value and
    // the light count matter here.
    float instance[15] = {};
    rokCustomClass* asHost = lamp;
    EXPECT_EQ(asHost->CreateCustomDynamicEvent(instance), 0);
    EXPECT_EQ(qvEffect_LightCount(), 1);
}

TEST_F(Lamp, ParametersListInRegistrationOrderThenByName) {
    EXPECT_EQ(
        valueTexts(*lamp),
        (std::vector<std::string>{"radius=20.00000", "height=-1.00000", "duration=1000", "fade=500",
                                  "color=255 255 255 255", "replicate=1", "non_local=0"}));
    // Each entry starts with a line break and none follows the last. The numbers count from 1,
    // while GetParam's index starts at 0.
    lamp->PrintParams();
    EXPECT_STREQ(qvKernel_ConsoleText(),
                 "\n 1: radius = 20.00000\n 2: height = -1.00000\n 3: duration = 1000"
                 "\n 4: fade = 500\n 5: color = 255 255 255 255\n 6: replicate = 1"
                 "\n 7: non_local = 0");
    rokModuleClass* asHost = lamp;
    // Create sorts the records by name, so an index taken before it may name another parameter
    // afterwards: index 0 goes from radius to color.
    EXPECT_EQ(asHost->Create(), 0);
    EXPECT_EQ(valueTexts(*lamp),
              (std::vector<std::string>{"color=255 255 255 255", "duration=1000", "fade=500",
                                        "height=-1.00000", "non_local=0", "radius=20.00000",
                                        "replicate=1"}));
    // The lookup by name ignores case, still works after the sort, and yields a pointer to the
    // class's own field, not to a copy.
    EXPECT_EQ(lamp->GetParam(Text("NON_LOCAL"))->value, &lamp->non_local);
}

// A record's value is an untyped pointer into the lamp, so the caller must cast to the field's
// real type. The write takes effect at once, with no call to apply it.
TEST_F(Lamp, WritingThroughAValuePointerChangesTheSetting) {
    *static_cast<float*>(lamp->GetParam(Text("radius"))->value) = 7.0f;
    *static_cast<uint32_t*>(lamp->GetParam(Text("color"))->value) = 0xFF000000u;
    EXPECT_EQ(lamp->radius, 7.0f);
    // Index 4 is color only in registration order, before Create. The highest byte prints first:
    // 0xFF000000 gives 255 0 0 0.
    EXPECT_EQ(valueTexts(*lamp)[4], "color=255 0 0 0");
}

// Three AddRefs and two Releases leave 3, so Release does not lower the count. Creating an
// instance raises it to 4, and deleting that instance leaves it there. The count therefore cannot
// tell when a class is no longer in use.
TEST_F(Lamp, ReferencesOnlyCountUpAndPrintNothing) {
    rokModuleClass* asHost = lamp;
    asHost->AddRef();
    asHost->AddRef();
    asHost->AddRef();
    asHost->Release();
    asHost->Release();
    EXPECT_EQ(asHost->GetRefCount(), 3);
    rokObj* instance = lamp->CreateObj();
    EXPECT_EQ(asHost->GetRefCount(), 4);
    delete instance;
    EXPECT_EQ(asHost->GetRefCount(), 4);
    EXPECT_STREQ(qvKernel_ConsoleText(), "");
}

TEST_F(Lamp, IdentifiesAsCustomAndRefusesStaticInstances) {
    rokCustomClass* asHost = lamp;
    EXPECT_EQ(asHost->Identify(Text("Custom")), 1);
    EXPECT_EQ(asHost->CreateCustomStatic(nullptr, nullptr), E_FAIL);
    EXPECT_EQ(asHost->GetClassID(), 1u);
}

TEST_F(Lamp, KeepsTheCustomClassesSlots) {
    expectModuleSlots<tulLamp1Class>();
    expectCustomSlots<tulLamp1Class>();
}

TEST_F(Lamp, WorkedExampleAutosaveBeforeAndAfterCreate) {
    std::string dir = makeTempDir("rok_lamp_");
    std::string path = dir + "/lights.txt";
    // Reads the file afresh on each call, because both saves go to the same path and the second
    // must replace the first one's text.
    auto read = [&] { return readFile(path); };
    EXPECT_EQ(lamp->Save(Text(path)), 1);
    const std::string header = "// *** Module autosave ***\nmodule = lights";
    std::string before = header +
                         "\nradius = 20.00000\nheight = -1.00000\nduration = 1000\nfade = 500"
                         "\ncolor = 255 255 255 255\nreplicate = 1\nnon_local = 0";
    EXPECT_EQ(read(), withLineBreaks(before));
    // The text is 157 characters with bare line feeds. Nine lines have eight breaks between them
    // and none at the end, so CR LF adds 8 and makes 165.
    EXPECT_EQ(before.size() + 8, 165u) << "with CR LF between the nine lines";
#if defined(_WIN32)
    EXPECT_EQ(read().size(), 165u);
#endif
    // Saving follows the array's order, so after Create the same values are written sorted by
    // name.
    lamp->Create();
    EXPECT_EQ(lamp->Save(Text(path)), 1);
    EXPECT_EQ(
        read(),
        withLineBreaks(header +
                       "\ncolor = 255 255 255 255\nduration = 1000\nfade = 500\nheight = -1.00000"
                       "\nnon_local = 0\nradius = 20.00000\nreplicate = 1"));
    removeTree(dir);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Seven four-byte fields follow the base part: 424 + 7 * 4 = 452. In memory replicate comes before
// color, although color is registered first. The offsetof warning is silenced because the class is
// not a standard-layout type.
TEST(Layout32, LampFieldsFollowTheCustomClass) {
    if (sizeof(void*) != 4) GTEST_SKIP() << "the fixed layout is that of 32-bit targets";
    EXPECT_EQ(sizeof(tulLamp1Class), 452u);
    EXPECT_EQ(offsetof(tulLamp1Class, radius), 424u);
    EXPECT_EQ(offsetof(tulLamp1Class, height), 428u);
    EXPECT_EQ(offsetof(tulLamp1Class, duration), 432u);
    EXPECT_EQ(offsetof(tulLamp1Class, fade), 436u);
    EXPECT_EQ(offsetof(tulLamp1Class, replicate), 440u);
    EXPECT_EQ(offsetof(tulLamp1Class, color), 444u);
    EXPECT_EQ(offsetof(tulLamp1Class, non_local), 448u);
}
#pragma GCC diagnostic pop

using Factory = HostTest;

// This fixture makes no lamp of its own, so the record starts with the factory's calls and the
// test does its own deleting.
TEST_F(Factory, ReportsTheClassThenItsArrayAndReleasesArrayThenClass) {
    rokCustomClass* lamp = CreateObjClass();
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(leakReports(),
              (std::vector<std::string>{"Alloc " + kFactorySite, "Alloc " + kArraySite}));
    EXPECT_EQ(qvRecord_At(0)->address, lamp);
    EXPECT_EQ(recordedCalls({QV_CALL_ALLOC_VAR}),
              (std::vector<std::string>{"AllocVar n_LocalOnly 0", "AllocVar n_CusReateClassID 0",
                                        std::string("AllocVar ") + kExplosionName + " 0"}));
    EXPECT_EQ(lamp->paramCount, 7);
    EXPECT_EQ(lamp->classId, 1u);
    EXPECT_TRUE(lamp->sortOnCreate);
    EXPECT_STREQ(lamp->name, "");
    EXPECT_EQ(lamp->next, nullptr);
    // The array's address is saved now because the lamp cannot be read after the delete.
    // Afterwards the two addresses are only compared, to show that the array is freed before the
    // class that held it.
    void* array = lamp->params;
    qvRecord_Clear();
    delete lamp;
    ASSERT_EQ(leakReports(), (std::vector<std::string>{"Free", "Free"}));
    EXPECT_EQ(qvRecord_At(0)->address, array);
    EXPECT_EQ(qvRecord_At(1)->address, lamp);
}

TEST_F(Factory, WithoutMemoryReturnsNullAndReportsTheFailureAtItsSite) {
    rokPlatform_FailAllocation(1);
    EXPECT_EQ(CreateObjClass(), nullptr);
    // One record in all: no AllocVar appears, so construction never started. The size comes from
    // sizeof because it differs with the pointer width.
    EXPECT_EQ(recordedCalls(),
              (std::vector<std::string>{"AllocFailed " + std::to_string(sizeof(tulLamp1Class)) +
                                        " " + kFactorySite}));
}

TEST_F(Factory, FailedFirstArrayDropsOnlyTheFirstRecord) {
    // Later registrations allocate again and succeed, so just radius is lost: six of seven records
    // remain and height moves up to number 1.
    rokPlatform_FailAllocation(2);  // the class's block succeeds, its first array does not
    rokCustomClass* lamp = CreateObjClass();
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->paramCount, 6);
    EXPECT_EQ(lamp->GetParam(Text("radius")), nullptr);
    lamp->PrintParams();
    EXPECT_EQ(std::string(qvKernel_ConsoleText()).substr(0, 22), "\n 1: height = -1.00000");
    delete lamp;
}

// The variable handles are shared by all lamps rather than kept in each one, so a newer lamp
// changes which variables an older one uses.
TEST_F(Factory, EachConstructionAllocatesTheVariablesAgainAndTheLatestHandlesWin) {
    auto* first = static_cast<tulLamp1Class*>(CreateObjClass());
    int32_t firstHandle = qvObj_Handle("n_CusReateClassID");
    auto* second = static_cast<tulLamp1Class*>(CreateObjClass());
    int32_t secondHandle = qvObj_Handle("n_CusReateClassID");
    EXPECT_NE(firstHandle, secondHandle);
    // Three variables for each of the two constructions: the second allocates its own set and does
    // not reuse the first.
    EXPECT_EQ(recordedCalls({QV_CALL_ALLOC_VAR}).size(), 6u);
    qvRecord_Clear();
    float instance[15] = {};
    // Spawning from the older lamp is the point: its SetVar calls must carry the handle that came
    // with the second construction.
    first->CreateCustomDynamic(instance);
    for (int i = 0; i < qvRecord_Count(); ++i) {
        const qvCall* call = qvRecord_At(i);
        if (call->kind == QV_CALL_SET_VAR) {
            EXPECT_EQ(call->handle, secondHandle);
        }
    }
    delete first;
    delete second;
}

}  // namespace
