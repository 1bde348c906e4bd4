// The fuzz group: edge values, one record and one element at a time, then random values in
// every record, each followed by the operations that read them: ParamChanged, PrintParams,
// Save, Create and spawns. Every call goes through a Watch, which notes it for a crash's
// reason and holds the plug-in to the process state it found. Strictness widens the random
// rounds only: the edge cases run at every strictness, and the rounds at N are those at N - 1
// and more, each drawn from the run's seed and its own number.
#include <cstring>
#include <random>

#include "edge_values.h"
#include "qvStandin.h"
#include "registry.h"
#include "scene/words.h"
#include "support.h"
#include "watch.h"

namespace validator {

namespace {

std::string quoted(const char* name) { return "'" + std::string(name) + "'"; }

// Empty when every record the validator writes is bound to a value; else which are not.
std::string unboundRecords(const std::vector<rokParam*>& records) {
    std::string names;
    for (const rokParam* record : records)
        if (record->value == nullptr && elementsOf(record) > 0)
            names += (names.empty() ? "" : ", ") + quoted(record->name);
    if (names.empty()) return "";
    return "record(s) bound to no value, which no host can set: " + names;
}

// The scene line that spawns with this instance.
std::string spawnLine(const float* instance) {
    std::string line = "spawn";
    for (int i = 0; i < 15; ++i) line += " " + floatWord(instance[i]);
    return line;
}

// The values of the records in words, and their autosave lines; the scene's "set" lines go
// to the watch.
void noteValues(Watch& watch, const std::vector<rokParam*>& records) {
    std::string values;
    std::vector<std::string> autosave;
    for (const rokParam* record : records) {
        if (record->value == nullptr || elementsOf(record) == 0) continue;
        std::string words = sceneValue(record), text;
        watch.addLine("set " + sceneWord(record->name) + " " + words);
        // A name's line breaks and control bytes are shown escaped: the note keeps one line.
        values +=
            (values.empty() ? "" : ", ") + scene::escapeControls(record->name) + " = " + words;
        bool oneLine = std::strpbrk(record->name, "\r\n") == nullptr;
        if (oneLine && autosaveValue(record, text))
            autosave.push_back(std::string(record->name) + " = " + text);
    }
    watch.setValues(values, autosave);
}

// The calls that read the values: ParamChanged for each record set, PrintParams, Save,
// Create, then `spawns` spawns (the first few and the last with every check, the others with
// the floating-point control only: a change they leave is still there at the last). False
// at the first change the plug-in left behind.
bool readValues(Watch& watch, PluginClass& cls, const std::vector<rokParam*>& changed,
                const std::string& file, std::mt19937& random, int spawns) {
    for (rokParam* record : changed)
        if (!watch.call("ParamChanged", "param-changed " + sceneWord(record->name),
                        [&] { cls.ParamChanged(record); }))
            return false;
    if (!watch.call("PrintParams", "params", [&] { cls.PrintParams(); })) return false;
    qvKernel_ClearConsole();
    std::string path = file;
    // The scene saves beside itself: the test's folder is gone by the time it runs.
    std::string line = "save " + sceneWord(file.substr(file.find_last_of("/\\") + 1));
    if (!watch.call("Save", line, [&] { cls.Save(&path[0]); })) return false;
    if (!watch.call("Create", "create", [&] { cls.Create(); })) return false;
    float instance[15] = {};
    for (int i = 0; i < spawns; ++i) {
        if (i > 0) randomInstance(random, instance);
        bool full = i < 8 || i == spawns - 1;
        if (!watch.call(
                "CreateCustomDynamic", spawnLine(instance),
                [&] { cls.CreateCustomDynamic(instance); }, full))
            return false;
    }
    return true;
}

// Makes a class through the watch; an empty class when the factory gave none.
PluginClass watchedClass(Watch& watch, const PluginFactory& factory) {
    PluginClass cls;
    watch.call("CreateObjClass", "class", [&] { cls = factory.make(); });
    return cls;
}

void watchedDelete(Watch& watch, PluginClass& cls) {
    watch.call("the class's destructor", "delete-class", [&] { cls.destroy(); });
}

std::string caseName(const Watch& watch, long index, long count) {
    return "case " + std::to_string(index) + " of " + std::to_string(count) +
           (watch.values().empty() ? "" : " (" + watch.values() + ")");
}

// Runs one edge case on a fresh class; empty when it passed, else why not.
std::string runEdgeCase(TestContext& context, Watch& watch, const EdgeCase& edge, long index,
                        long count) {
    watch.beginCase(index);
    PluginClass cls = watchedClass(watch, context.factory);
    if (!cls) return "CreateObjClass gave no class";
    std::vector<rokParam*> records = recordsOf(cls);
    std::string why;
    if (edge.record >= records.size() || records[edge.record]->value == nullptr) {
        why = "the class's records differ from the first class's";
    } else {
        rokParam* record = records[edge.record];
        applyEdge(record, edge);
        noteValues(watch, {record});
        std::mt19937 random(runSettings().seed ^ static_cast<uint32_t>(index));
        readValues(watch, cls, {record}, context.folder + "/edge.txt", random, 4);
    }
    watchedDelete(watch, cls);
    if (why.empty()) why = watch.finding();
    if (!why.empty()) return caseName(watch, index, count) + ": " + why;
    return "";
}

Outcome paramsEdge(TestContext& context) {
    Watch watch(context.testName);
    PluginClass probe = watchedClass(watch, context.factory);
    if (!probe) return fail("CreateObjClass gave no class");
    std::vector<rokParam*> records = recordsOf(probe);
    std::string unbound = unboundRecords(records);
    std::vector<EdgeCase> cases = edgeCases(records);
    watchedDelete(watch, probe);
    if (!watch.finding().empty()) return fail(watch.finding());
    if (!unbound.empty()) return fail(unbound);
    const long count = static_cast<long>(cases.size()), only = runSettings().onlyCase;
    if (only > count)
        return skip("no case " + std::to_string(only) + ": " + std::to_string(count) + " case(s)");
    int made = 1;
    for (long index = 1; index <= count; ++index) {
        if (only != 0 && index != only) continue;
        std::string why =
            runEdgeCase(context, watch, cases[static_cast<std::size_t>(index - 1)], index, count);
        ++made;
        if (why.empty()) why = context.leaks(made);
        if (!why.empty())
            return fail(why.find("case ") == 0 ? why : caseName(watch, index, count) + ": " + why);
    }
    if (count == 0) return skip("no record of a kind the validator can write");
    return pass(std::to_string(count) + " case(s) of one edge value in " +
                std::to_string(records.size()) + " record(s)");
}

// Writes a random or edge value of its kind into a bound record's value.
void fuzzValue(std::mt19937& random, rokParam* record) {
    static const float kFloats[] = {NAN,    INFINITY, -INFINITY, 3.4028235e38f, -3.4028235e38f,
                                    1e-45f, -0.0f,    0.1f};
    static const int32_t kInts[] = {INT32_MIN, INT32_MAX, 0, -1, 1};
    auto* bytes = static_cast<unsigned char*>(record->value);
    if (record->kind == PARAM_STRING) {
        std::size_t length = std::strlen(reinterpret_cast<char*>(bytes));
        for (std::size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<unsigned char>(1 + random() % 255);
        return;
    }
    bool floats = record->kind == PARAM_FLOAT ||
                  (record->kind >= PARAM_FLOAT2 && record->kind <= PARAM_FLOAT5);
    for (int i = 0; i < elementsOf(record); ++i) {
        unsigned char* element = bytes + 4 * static_cast<std::size_t>(i);
        if (floats) {
            float value = random() % 2 ? kFloats[random() % 8]
                                       : std::uniform_real_distribution<float>(-1e9f, 1e9f)(random);
            std::memcpy(element, &value, 4);
        } else {
            int32_t value = random() % 2 ? kInts[random() % 5] : static_cast<int32_t>(random());
            std::memcpy(element, &value, 4);
        }
    }
}

// One round on a fresh class, drawn from the seed and its own number alone, so that it is the
// same whichever rounds run before it; empty when it passed.
std::string runFuzzRound(TestContext& context, Watch& watch, long round, long rounds, int spawns) {
    std::seed_seq seeds{runSettings().seed, static_cast<uint32_t>(round)};
    std::mt19937 random(seeds);
    watch.beginCase(round);
    PluginClass cls = watchedClass(watch, context.factory);
    if (!cls) return "CreateObjClass gave no class";
    std::vector<rokParam*> records = recordsOf(cls), changed;
    std::string why = unboundRecords(records);
    if (why.empty()) {
        for (rokParam* record : records)
            if (elementsOf(record) > 0) {
                fuzzValue(random, record);
                changed.push_back(record);
            }
        noteValues(watch, records);
        readValues(watch, cls, changed, context.folder + "/fuzz.txt", random, spawns);
    }
    watchedDelete(watch, cls);
    if (why.empty()) why = watch.finding();
    if (!why.empty())
        return "round " + std::to_string(round) + " of " + std::to_string(rounds) + ": " + why;
    return "";
}

Outcome paramsFuzz(TestContext& context) {
    Watch watch(context.testName);
    const long rounds = 10L * context.strictness, only = runSettings().onlyCase;
    const int spawns = 100;
    if (only > rounds)
        return skip("no round " + std::to_string(only) + ": " + std::to_string(rounds) +
                    " round(s) at this strictness");
    int made = 0;
    for (long round = 1; round <= rounds; ++round) {
        if (only != 0 && round != only) continue;
        std::string why = runFuzzRound(context, watch, round, rounds, spawns);
        ++made;
        if (why.empty()) why = context.leaks(made);
        if (!why.empty())
            return fail(why.find("round ") == 0 ? why
                                                : "round " + std::to_string(round) + ": " + why);
    }
    return pass(std::to_string(rounds) + " round(s) of values, " + std::to_string(spawns) +
                " spawns each, seed " + std::to_string(runSettings().seed));
}

const TestCase kTests[] = {
    {"params.edge",
     "each edge value of its kind alone in each record (each vector element in turn), then "
     "ParamChanged, PrintParams, Save, Create and spawns: no crash, no hang, the process state "
     "given back, the tracker balanced",
     Fixture::Classes, paramsEdge},
    {"params.fuzz",
     "random and edge values in every parameter, then ParamChanged, PrintParams, Save, Create "
     "and spawns: the process state given back, the tracker balanced",
     Fixture::Classes, paramsFuzz},
};

}  // namespace

TestGroup fuzzTests() { return groupOf(kTests); }

}  // namespace validator
