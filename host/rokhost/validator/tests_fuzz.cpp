// The fuzz group: random and edge values written straight into every parameter's field, then
// the operations that read them: PrintParams, Save and spawns.
#include <cmath>
#include <cstring>

#include "qvStandin.h"
#include "registry.h"
#include "support.h"

namespace validator {

namespace {

// Writes a random or edge value of its kind into a record's field.
void fuzzValue(std::mt19937& random, rokParam* record) {
    // The edges include the largest finite values, the smallest subnormal and negative zero. The
    // draw below takes random() % 8, so the table's length and that number must change together.
    static const float kFloats[] = {NAN,    INFINITY, -INFINITY, 3.4028235e38f, -3.4028235e38f,
                                    1e-45f, -0.0f,    0.1f};
    static const int32_t kInts[] = {INT32_MIN, INT32_MAX, 0, -1, 1};
    auto* bytes = static_cast<unsigned char*>(record->value);
    int count = 0;
    bool floats = false;
    switch (record->kind) {
        case PARAM_STRING: {
            // The old length is kept and each new byte lies in 1 to 255, so the ending null stays
            // in place and nothing is written past it. An empty string stays empty.
            std::size_t length = std::strlen(reinterpret_cast<char*>(bytes));
            for (std::size_t i = 0; i < length; ++i)
                bytes[i] = static_cast<unsigned char>(1 + random() % 255);
            return;
        }
        case PARAM_INT:
        case PARAM_COLOR:
            count = 1;
            break;
        case PARAM_FLOAT:
            count = 1, floats = true;
            break;
        default:
            // The count comes from the kind's own number, which relies on the vector kinds being
            // numbered in a row. A kind in neither range keeps count 0 and its field is left as it
            // was.
            if (record->kind >= PARAM_FLOAT2 && record->kind <= PARAM_FLOAT5)
                count = record->kind - 3, floats = true;
            if (record->kind >= PARAM_INT2 && record->kind <= PARAM_INT5) count = record->kind - 7;
            break;
    }
    for (int i = 0; i < count; ++i) {
        unsigned char* element = bytes + 4 * static_cast<std::size_t>(i);
        if (floats) {
            // About half the draws take an edge value, the rest a finite one within a thousand
            // million of zero.
            float value = random() % 2 ? kFloats[random() % 8]
                                       : std::uniform_real_distribution<float>(-1e9f, 1e9f)(random);
            std::memcpy(element, &value, 4);
        } else {
            int32_t value = random() % 2 ? kInts[random() % 5] : static_cast<int32_t>(random());
            std::memcpy(element, &value, 4);
        }
    }
}

Outcome paramsFuzz(TestContext& context) {
    // The fixed seed gives the same sequence on each run with the same library, so a failure can
    // be repeated.
    std::mt19937 random(20261222);
    const int rounds = context.strictness;
    // At strictness 5 this makes 5 rounds of 500 spawns, 2500 in all.
    const int spawns = 100 * context.strictness;
    for (int round = 0; round < rounds; ++round) {
        PluginClass cls = context.factory.make();
        if (!cls) return fail("CreateObjClass gave no class");
        for (rokParam* record : recordsOf(cls)) fuzzValue(random, record);
        cls.PrintParams();
        qvKernel_ClearConsole();
        std::string file = context.folder + "/fuzz.txt";
        cls.Save(&file[0]);
        float instance[15];
        for (int i = 0; i < spawns; ++i) {
            randomInstance(random, instance);
            // The answer is ignored: this test judges what the calls leave behind, and
            // hooks.dynamic judges the answer.
            cls.CreateCustomDynamic(instance);
        }
        cls.destroy();
        // The tracker is not reset between rounds, so the allowance grows with the classes made:
        // round index 2 allows what three classes leave. The class must be destroyed first, or its
        // live blocks would count.
        std::string leaks = context.leaks(round + 1);
        if (!leaks.empty()) return fail("round " + std::to_string(round + 1) + ": " + leaks);
    }
    return pass(std::to_string(rounds) + " round(s) of values, " + std::to_string(spawns) +
                " spawns each");
}

const TestCase kTests[] = {
    {"params.fuzz",
     "random and edge values in every parameter, then PrintParams, Save and spawns: the tracker "
     "balanced",
     Fixture::Classes, paramsFuzz},
};

}  // namespace

TestGroup fuzzTests() { return groupOf(kTests); }

}  // namespace validator
