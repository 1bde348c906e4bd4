// The validator's tests, its child processes and its report. A test sees the plug-in only as
// the engine does: its factory, the classes' virtual operations, the records' fields, and
// the exported GetValueText; and the stand-in host's record of what the plug-in asked.
#include "validator.h"

#if defined(_WIN32)
#include <windows.h>  // before the framework's headers, which define E_FAIL only when it is not
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "plugin_library.h"
#include "qvStandin.h"
#include "rokQObjClass.h"
#include "scene_runner.h"

#if !defined(_WIN32)
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Skip does not touch the exit status: runValidator looks for Fail alone when it picks its answer
// for the tests.
enum class Result { Pass, Fail, Skip };

// Crosses from child to parent as text, the verdict's word, a newline and the reason; runInChild
// writes that form and outcomeOf reads it back.
struct Outcome {
    Result result;
    std::string reason;
};

Outcome pass(const std::string& reason = "") { return {Result::Pass, reason}; }
Outcome fail(const std::string& reason) { return {Result::Fail, reason}; }
Outcome skip(const std::string& reason) { return {Result::Skip, reason}; }

// What a test has in its child process: a fresh copy of the plug-in.
struct Context {
    PluginFactory factory;
    // Null when the plug-in has no GetValueText export; paramsTable then leaves the value texts
    // unchecked.
    PluginLibrary::ValueText valueText;
    // Borrowed: the library lives in runInChild and outlasts the test's body. allocationFailure
    // looks up its own symbols through it.
    const PluginLibrary* library;
    // From 1 to 10 by way of parseValidateArguments; it multiplies the rounds and spawns of the
    // longer tests.
    int strictness;
    std::string folder;  // a folder of the test's own for files
};

// Called in the child before the plug-in is loaded. A forked child inherits the parent's host
// state, the load check's traces included, so the counters must go back to their start or the test
// would be charged for blocks it did not make.
void quietHost() {
    qvKernel_SetEcho(0);
    qvRecord_SetEnabled(0);
    qvKernel_ClearConsole();
    qvEffect_Reset();
    qvEffect_SetKeepLimit(64);
    qvMemLeak_Reset();
    qvObj_Reset();
}

// Blocks that making and deleting one class leaves behind: the factory tests' fault, which the
// other tests allow for each class they make, so that each test fails for its own operations.
int32_t classLeak = 0;

// Empty when the leak tracker holds no more than the classes made leave, and saw no release of
// a block it never knew.
std::string leakReport(int classesMade = 0) {
    // The allowance covers outstanding blocks only. With classLeak 2 and three classes made, 6
    // outstanding blocks pass and 7 are reported, while a single release of an unknown block is
    // reported whatever the allowance.
    int32_t outstanding = qvMemLeak_OutstandingCount(), unknown = qvMemLeak_UnknownFreeCount();
    if (outstanding <= classLeak * classesMade && unknown == 0) return "";
    std::string report = std::to_string(outstanding) + " block(s) not released";
    // Unknown releases alone can bring control here with nothing outstanding, so entry 0 is asked
    // for only when there is one.
    if (outstanding > 0) {
        qvLeak leak;
        qvMemLeak_OutstandingAt(0, &leak);
        report +=
            " (the first from " + std::string(leak.file) + ":" + std::to_string(leak.line) + ")";
    }
    if (unknown > 0) report += ", " + std::to_string(unknown) + " release(s) of unknown blocks";
    return report;
}

// Any other value counts as a broken answer, other success codes such as 1 included.
bool isResultCode(rokLong result) { return result == 0 || result == ROK_E_FAIL; }

// Folds ASCII letters only, whatever the locale. Taking an unsigned char keeps bytes from 0x80 up
// positive, so they sort after the letters.
int foldCase(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
// Orders like strcmp on the folded text, and ends at the first difference or where both strings
// end. "Glow" and "glow" give 0; '_' (95) comes before 'A', which folds to 97. Both arguments must
// be terminated, hence the nameEnds checks before it.
int compareFolded(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int x = foldCase(static_cast<unsigned char>(*a)),
            y = foldCase(static_cast<unsigned char>(*b));
        if (x != y || x == 0) return x - y;
    }
}

// The records of a class: each entry of its list that is a record.
std::vector<rokParam*> recordsOf(const PluginClass& cls) {
    std::vector<rokParam*> records;
    const rokCustomClass* fields = cls.fields();
    // The list may hold null entries, which are passed over, so an index into the result is not an
    // index into the class's list. The pointers lead to the class's own records: callers finish
    // with them before they destroy the class.
    for (int32_t i = 0; i < fields->paramCount; ++i)
        if (fields->params[i] != nullptr) records.push_back(fields->params[i]);
    return records;
}

// Looks no further than the array itself, so it can be asked of a name that has no terminator. It
// must hold before the name is printed, compared or copied as a C string.
bool nameEnds(const rokParam* record) {
    return std::memchr(record->name, '\0', sizeof record->name) != nullptr;
}

// A word of the scene language that stands for text exactly.
std::string sceneWord(const std::string& text) {
    std::string word = "\"";
    // Reading the bytes as unsigned makes 0xE9 compare as 233; as a negative char it would fall
    // under the wrong bound and print with extra digits.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            word += '\\';
            word += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            // Two hex digits at a time: a line feed becomes \x0A, four characters and a
            // terminator, well within the 8 bytes.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            word += escaped;
        } else {
            word += static_cast<char>(c);
        }
    }
    return word + "\"";
}

// Fills all 15 floats of the instance arrays the tests pass to CreateCustomDynamic. The generator
// comes by reference, so successive calls go on through one sequence, and the tests' fixed seeds
// make that sequence repeat from run to run.
void randomInstance(std::mt19937& random, float* instance) {
    std::uniform_real_distribution<float> spread(-1000.0f, 1000.0f);
    for (int i = 0; i < 15; ++i) instance[i] = spread(random);
}

// ---- the tests -----------------------------------------------------------------------------

Outcome factoryCreateDelete(Context& context) {
    PluginClass cls = context.factory.make();
    if (!cls) return fail("CreateObjClass gave no class");
    cls.destroy();
    // No allowance here: runInChild leaves classLeak at 0 for the factory tests, since a block
    // left by the class is just what they look for.
    std::string leaks = leakReport();
    return leaks.empty() ? pass() : fail("after deleting the class: " + leaks);
}

// The tracker is not reset between turns, and the test stops at the first imbalance, so the number
// in the reason tells whether the leak comes at once or only after some turns.
Outcome factoryRepeated(Context& context) {
    for (int i = 1; i <= 100; ++i) {
        PluginClass cls = context.factory.make();
        if (!cls) return fail("CreateObjClass gave no class on call " + std::to_string(i));
        cls.destroy();
        std::string leaks = leakReport();
        if (!leaks.empty())
            return fail("after create and delete " + std::to_string(i) + ": " + leaks);
    }
    return pass("100 classes made and deleted");
}

// Keeps the first fault in why and goes on instead of returning, so the class is destroyed on the
// way out and the leak check still runs.
Outcome classIdentity(Context& context) {
    PluginClass cls = context.factory.make();
    if (!cls) return fail("CreateObjClass gave no class");
    char custom[] = "custom", other[] = "no such kind";
    int isCustom = cls.Identify(custom), isOther = cls.Identify(other);
    std::string why;
    if ((isCustom != 0 && isCustom != 1) || (isOther != 0 && isOther != 1))
        why = "Identify answered " + std::to_string(isCustom) + " and " + std::to_string(isOther) +
              ", not 0 or 1";
    rokULong before = cls.GetClassID();
    // The second call must change nothing: zero is to be ignored once an ID is set. Reading after
    // each call separates an ID that was not stored from one that zero wiped out.
    cls.SetClassID(7);
    rokULong seven = cls.GetClassID();
    cls.SetClassID(0);
    if (why.empty() && (seven != 7 || cls.GetClassID() != 7))
        why = "SetClassID(7) then SetClassID(0) left the class ID at " +
              std::to_string(cls.GetClassID());
    // Zeroed storage stands in for the engine's entity and its data, so whatever the plug-in reads
    // there is the same on each run. Only the form of the answer is judged.
    uint32_t entity[16] = {};
    unsigned char data[256] = {};
    rokLong result = cls.CreateCustomStatic(reinterpret_cast<rokQEntityRef*>(entity), data);
    if (why.empty() && !isResultCode(result))
        why = "CreateCustomStatic answered " + std::to_string(result);
    cls.destroy();
    std::string leaks = leakReport(1);
    if (why.empty() && !leaks.empty()) why = leaks;
    return why.empty()
               ? pass("custom " + std::to_string(isCustom) + ", class ID " + std::to_string(before))
               : fail(why);
}

Outcome classObjects(Context& context) {
    PluginClass cls = context.factory.make();
    if (!cls) return fail("CreateObjClass gave no class");
    char name[] = "validated", file[] = "", module[] = "m";
    // Setup comes before CreateObj so that the class has a name by the time the object's GetName
    // is compared with it.
    cls.Setup(name, file, module, PluginClass());
    // A class may keep its own counting (the omni-light class only counts up): reported, not held.
    int before = cls.GetRefCount(), during = before, after = before;
    // Counted after the class is made and set up, so the comparison after object.destroy()
    // concerns the object alone and needs no allowance for the class.
    int32_t blocks = qvMemLeak_OutstandingCount();
    PluginObject object = cls.CreateObj();
    std::string why;
    if (!object) {
        why = "CreateObj gave no object";
    } else {
        // An else-if chain, so the first mismatch is the one reported, and a null GetName is
        // caught before strcmp would read it.
        if (object.GetClass() != cls.address())
            why = "the object's GetClass is not its class";
        else if (object.GetName() == nullptr || std::strcmp(object.GetName(), cls.GetName()) != 0)
            why = "the object's GetName is not its class's name";
        during = cls.GetRefCount();
        // The object goes before its class, as the block count and the last reference count are
        // read while the class still stands.
        object.destroy();
        after = cls.GetRefCount();
        if (why.empty() && qvMemLeak_OutstandingCount() != blocks)
            why = "deleting the object left its block";
    }
    cls.destroy();
    std::string leaks = leakReport(1);
    if (why.empty() && !leaks.empty()) why = leaks;
    if (!why.empty()) return fail(why);
    return pass("references " + std::to_string(before) + ", " + std::to_string(during) +
                " with the object, " + std::to_string(after) + " after");
}

// One spawn with an all-zero instance, the plainest input; paramsFuzz and spawnStorm give random
// ones. The class is destroyed before the answer is judged, so neither return leaves it behind.
Outcome hooksDynamic(Context& context) {
    PluginClass cls = context.factory.make();
    if (!cls) return fail("CreateObjClass gave no class");
    float instance[15] = {};
    rokLong result = cls.CreateCustomDynamic(instance);
    cls.destroy();
    if (!isResultCode(result))
        return fail("CreateCustomDynamic answered " + std::to_string(result));
    std::string leaks = leakReport(1);
    return leaks.empty() ? pass("result " + std::to_string(result)) : fail(leaks);
}

// Goes through the records in order and stops at the first fault. The order check after Create
// runs only if the records passed, because it relies on terminated names that differ when folded.
Outcome paramsTable(Context& context) {
    PluginClass cls = context.factory.make();
    if (!cls) return fail("CreateObjClass gave no class");
    std::vector<rokParam*> records = recordsOf(cls);
    std::string why;
    for (std::size_t i = 0; i < records.size() && why.empty(); ++i) {
        rokParam* record = records[i];
        // First of the checks, since the later ones print and compare the name as a C string.
        if (!nameEnds(record)) {
            why = "record " + std::to_string(i) +
                  ": its name is longer than 63 characters (not ended in 64 bytes)";
            break;
        }
        if (record->kind < PARAM_STRING || record->kind > PARAM_CUSTOMTEXT)
            why =
                "'" + std::string(record->name) + "': unknown kind " + std::to_string(record->kind);
        // Compares with the earlier records only, so each pair is looked at once: record 3 against
        // 0, 1 and 2.
        for (std::size_t j = 0; j < i && why.empty(); ++j)
            if (nameEnds(records[j]) && compareFolded(records[j]->name, record->name) == 0)
                why = "'" + std::string(records[j]->name) + "' and '" + record->name +
                      "' differ only in case";
        // With a fault found, continue leads to the loop's own condition, which ends it.
        if (!why.empty() || context.valueText == nullptr) continue;
        // The text ends within 256 bytes, writes nothing past them, and depends on the value alone.
        char first[256 + 16], second[256 + 16];
        // Two fillers expose a text that is not terminated by the plug-in. Writing "abc" with no
        // terminator leaves "abc###..." in one buffer and "abc%%%..." in the other, and strcmp
        // tells them apart. The zero put at index 255 keeps that comparison inside the first 256
        // bytes.
        std::memset(first, '#', sizeof first);
        std::memset(second, '%', sizeof second);
        first[255] = second[255] = '\0';
        context.valueText(record, first);
        context.valueText(record, second);
        // The 16 bytes from index 256 on must still hold their filler; a changed one means that
        // the plug-in wrote past the 256 it was given.
        bool guard = true;
        for (std::size_t k = 256; k < sizeof first; ++k)
            guard = guard && first[k] == '#' && second[k] == '%';
        if (std::memchr(first, '\0', 256) == nullptr || !guard)
            why = "'" + std::string(record->name) +
                  "': its value text does not end within 255 characters";
        else if (std::strcmp(first, second) != 0)
            why = "'" + std::string(record->name) +
                  "': its value text is not ended by its own rule (it depends on "
                  "what the buffer held before)";
    }
    // Only a class that asks for sorting is held to an order. The names are copied into strings
    // before Create, so moving the records cannot disturb the expected list.
    if (why.empty() && cls.fields()->sortOnCreate) {
        std::vector<std::string> expected;
        for (rokParam* record : records) expected.push_back(record->name);
        // No two names are equal when folded by now, so there is just one right order and
        // std::sort's freedom with ties does not matter.
        std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
            return compareFolded(a.c_str(), b.c_str()) < 0;
        });
        cls.Create();
        std::vector<rokParam*> sorted = recordsOf(cls);
        for (std::size_t i = 0; i < sorted.size() && why.empty(); ++i)
            if (compareFolded(sorted[i]->name, expected[i].c_str()) != 0)
                why = "after Create, record " + std::to_string(i) + " is '" + sorted[i]->name +
                      "', not '" + expected[i] + "'";
    }
    std::size_t count = records.size();
    cls.destroy();
    std::string leaks = leakReport(1);
    if (why.empty() && !leaks.empty()) why = leaks;
    if (!why.empty()) return fail(why);
    return pass(
        std::to_string(count) + " record(s)" +
        (context.valueText == nullptr ? ", texts not checked (no GetValueText export)" : ""));
}

// The words that set a record to an edge value of its kind; empty for a kind with no text form.
std::string edgeValue(const rokParam* record) {
    switch (record->kind) {
        case PARAM_STRING: {
            // The length of the present text is taken as the room there is: "abcd" becomes "zzzz",
            // which fits where the old text did. An empty text gives no room to rely on, so the
            // record is skipped.
            std::size_t length = std::strlen(static_cast<const char*>(record->value));
            return length == 0 ? "" : sceneWord(std::string(length, 'z'));
        }
        case PARAM_INT:
            return "-2147483648";
        case PARAM_FLOAT:
            return "-3.4028235e38";
        case PARAM_COLOR:
            return "0xFFFFFFFF";
        default:
            break;
    }
    // Five entries each, for the widest kinds; the loops below take as many as the kind has
    // components.
    static const char* const kFloats[] = {"1e30", "-0.5", "3.25", "-99999", "0"};
    static const char* const kInts[] = {"2147483647", "-2147483648", "0", "-1", "12345"};
    std::string words;
    // The count comes from the kind's number: 5 gives two words, "1e30 -0.5", and 8 gives all
    // five. Renumbering the kinds breaks this, and fuzzValue's use of the same sums.
    if (record->kind >= PARAM_FLOAT2 && record->kind <= PARAM_FLOAT5)
        for (int i = 0; i < record->kind - 3; ++i) words += std::string(i ? " " : "") + kFloats[i];
    // The same with 7 taken off: kind 9 gives "2147483647 -2147483648". A kind outside both ranges
    // leaves the words empty, which the caller takes as having no text form.
    if (record->kind >= PARAM_INT2 && record->kind <= PARAM_INT5)
        for (int i = 0; i < record->kind - 7; ++i) words += std::string(i ? " " : "") + kInts[i];
    return words;
}

// Binary, so that the comparison sees the file's own bytes. A file that cannot be opened gives an
// empty string, the same as an empty file.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes a class only to list its records, turns them into a scene of set commands, and lets a
// SceneRunner play it with two classes of its own. The first saves the edge values; the second
// applies that file and saves again, so a value that loses anything in writing or reading shows as
// a difference.
Outcome stateRoundTrip(Context& context) {
    PluginClass cls = context.factory.make();
    if (!cls) return fail("CreateObjClass gave no class");
    std::string sets, skipped;
    std::set<std::string> skippedNames;
    int settable = 0;
    for (rokParam* record : recordsOf(cls)) {
        // Its name could not be written as a word; paramsTable is the test that reports it.
        if (!nameEnds(record)) continue;
        std::string value = edgeValue(record);
        if (value.empty()) {
            skipped += std::string(skipped.empty() ? "" : ", ") + record->name;
            // Kept as a set as well as in the message, because the comparison of the two files has
            // to leave these records' lines out.
            skippedNames.insert(record->name);
            continue;
        }
        sets += "set " + sceneWord(record->name) + " " + value + "\n";
        ++settable;
    }
    // Destroyed before the scene runs, but whatever it leaves stays in the tracker and is one of
    // the three classes allowed for below.
    cls.destroy();
    if (settable == 0)
        return skip("no parameter can be read back from text" +
                    (skipped.empty() ? "" : ": " + skipped));
    const std::string first = context.folder + "/first.txt",
                      second = context.folder + "/second.txt";
    // The first save names no file and so relies on the path given to setup; the second names its
    // own, which keeps the first file as it was for the comparison.
    std::string scene = "class\nsetup validated " + sceneWord(first) + " m\n" + sets +
                        "save\nclass\napply " + sceneWord(first) + "\nsave " + sceneWord(second) +
                        "\n";
#if defined(_WIN32)
    // The scene's output is of no interest here, so it goes to the null device.
    std::FILE* sink = std::fopen("NUL", "w");
#else
    std::FILE* sink = std::fopen("/dev/null", "w");
#endif
    std::string error;
    bool ran, balanced;
    {
        // Confined to the block so that the runner is gone before its output file is closed.
        SceneRunner runner(context.factory, sink, RunOptions{true, 16});
        std::istringstream text(scene);
        ran = runner.run(text, "round trip", error);
        runner.finish();
        balanced = leakReport(3).empty();  // the class that lists the records, and the scene's two
    }
    std::fclose(sink);
    if (!ran) return fail("the host could not run the round trip: " + error);
    if (!balanced) return fail("the round trip leaked: " + leakReport(3));
    // Lines of the records that have no text form to read back are left out of the comparison.
    auto kept = [&](const std::string& text) {
        std::string lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            // Takes the record's name out of a line: "//glow = 5" and "glow = 5" both give "glow".
            // A line without " = " is looked up whole.
            std::string name = line.compare(0, 2, "//") == 0 ? line.substr(2) : line;
            name = name.substr(0, name.find(" = "));
            if (skippedNames.count(name) == 0) lines += line + "\n";
        }
        return lines;
    };
    std::string saved = readAll(first), again = readAll(second);
    // The first file must hold something: two missing files would otherwise compare as equal and
    // pass.
    if (saved.empty() || kept(saved) != kept(again))
        return fail("the file saved after applying the first differs from it");
    return pass(std::to_string(settable) + " parameter(s) round-trip" +
                (skipped.empty() ? "" : "; skipped, no text form to read back: " + skipped));
}

// Writes a random or edge value of its kind into a record's field.
void fuzzValue(std::mt19937& random, rokParam* record) {
    // Eight values, the count that the draw below takes its remainder by. 1e-45f is a denormal,
    // and -0.0f differs from 0 in its sign bit alone.
    static const float kFloats[] = {NAN,    INFINITY, -INFINITY, 3.4028235e38f, -3.4028235e38f,
                                    1e-45f, -0.0f,    0.1f};
    static const int32_t kInts[] = {INT32_MIN, INT32_MAX, 0, -1, 1};
    auto* bytes = static_cast<unsigned char*>(record->value);
    int count = 0;
    bool floats = false;
    switch (record->kind) {
        case PARAM_STRING: {
            std::size_t length = std::strlen(reinterpret_cast<char*>(bytes));
            // Draws from 1 to 255, never 0, so the length stays as it was and the old terminator
            // still ends the text. An empty string stays empty.
            for (std::size_t i = 0; i < length; ++i)
                bytes[i] = static_cast<unsigned char>(1 + random() % 255);
            return;
        }
        // A colour is written as one 32-bit integer, like a plain int.
        case PARAM_INT:
        case PARAM_COLOR:
            count = 1;
            break;
        case PARAM_FLOAT:
            count = 1, floats = true;
            break;
        // A kind outside the two ranges leaves count at 0, and its field is not touched.
        default:
            if (record->kind >= PARAM_FLOAT2 && record->kind <= PARAM_FLOAT5)
                count = record->kind - 3, floats = true;
            if (record->kind >= PARAM_INT2 && record->kind <= PARAM_INT5) count = record->kind - 7;
            break;
    }
    for (int i = 0; i < count; ++i) {
        if (floats) {
            // About half the draws come from the table, so edge values turn up often; the rest are
            // spread over plus and minus a thousand million.
            float value = random() % 2 ? kFloats[random() % 8]
                                       : std::uniform_real_distribution<float>(-1e9f, 1e9f)(random);
            // Copied as bytes, so nothing is assumed about the alignment or declared type of the
            // field behind value.
            std::memcpy(bytes + 4 * i, &value, 4);
        } else {
            int32_t value = random() % 2 ? kInts[random() % 5] : static_cast<int32_t>(random());
            std::memcpy(bytes + 4 * i, &value, 4);
        }
    }
}

// Each round fills a new class with fuzzed values and takes it through printing, saving and
// spawning. The answers of the spawns are not looked at: a crash, a hang or a leak is what fails
// this test.
Outcome paramsFuzz(Context& context) {
    std::mt19937 random(20261222);
    // Strictness counts twice, in the rounds and in the spawns of each: level 3 makes 3 rounds of
    // 300 spawns, 900 in all.
    const int rounds = context.strictness;
    const int spawns = 100 * context.strictness;
    for (int round = 0; round < rounds; ++round) {
        PluginClass cls = context.factory.make();
        if (!cls) return fail("CreateObjClass gave no class");
        for (rokParam* record : recordsOf(cls)) fuzzValue(random, record);
        cls.PrintParams();
        // Drops what PrintParams wrote, so the console text does not pile up over the rounds.
        qvKernel_ClearConsole();
        std::string file = context.folder + "/fuzz.txt";
        cls.Save(&file[0]);
        float instance[15];
        for (int i = 0; i < spawns; ++i) {
            randomInstance(random, instance);
            cls.CreateCustomDynamic(instance);
        }
        cls.destroy();
        // The tracker runs on through the rounds, so the allowance grows with them: after the
        // third round it covers three classes.
        std::string leaks = leakReport(round + 1);
        if (!leaks.empty()) return fail("round " + std::to_string(round + 1) + ": " + leaks);
    }
    return pass(std::to_string(rounds) + " round(s) of values, " + std::to_string(spawns) +
                " spawns each");
}

Outcome allocationFailure(Context& context) {
    // Only a plug-in built with the SDK's test seam (rok_add_plugin TEST_SEAM) exports it.
    using Plan = void (*)(int);
    using Count = int (*)();
    // Looked up by name in the loaded library; a plug-in lacking one of the three is skipped, not
    // failed.
    auto once = reinterpret_cast<Plan>(context.library->symbol("rokPlatform_FailAllocation"));
    auto fromThenOn =
        reinterpret_cast<Plan>(context.library->symbol("rokPlatform_FailAllocationsFrom"));
    auto injected =
        reinterpret_cast<Count>(context.library->symbol("rokPlatform_InjectedFailures"));
    if (once == nullptr || fromThenOn == nullptr || injected == nullptr)
        return skip("the plug-in was not built with the SDK's allocation test seam");
    int runs[2] = {0, 0};
    // Mode 0 fails the nth allocation alone, which tries how the code goes on after it; mode 1
    // fails that one and those after it, so the clean-up has to manage with no new memory.
    for (int mode = 0; mode < 2; ++mode) {
        // Has no bound of its own: n grows until a pass injects no failure, which means that the
        // path makes fewer than n allocations. With five on the path, n from 1 to 5 each hit one,
        // 6 hits none, and runs holds 5.
        for (int n = 1;; ++n) {
            (mode == 0 ? once : fromThenOn)(n);
            PluginClass cls = context.factory.make();
            // Getting no class is a fair answer to a failed allocation, so it is not a fault here;
            // the leak check is made either way.
            if (cls) {
                float instance[15] = {};
                cls.CreateCustomDynamic(instance);
                cls.destroy();
            }
            // Read before once(0) withdraws the plan, which is done in both modes so that no
            // failure is left waiting for later code.
            int failures = injected();
            once(0);
            std::string leaks = leakReport(1);
            if (!leaks.empty())
                return fail("allocation " + std::to_string(n) +
                            (mode == 0 ? " failing once: " : " failing from then on: ") + leaks);
            if (failures == 0) break;
            runs[mode] = n;
            // Stops a plug-in whose allocations keep growing with n, for which the loop would have
            // no end.
            if (n == 10000) return fail("no end to the allocations of the factory and a spawn");
        }
    }
    return pass(std::to_string(runs[0]) + " allocation(s) failed in turn, once and from then on");
}

Outcome spawnStorm(Context& context) {
    PluginClass cls = context.factory.make();
    if (!cls) return fail("CreateObjClass gave no class");
    // From 10,000 spawns at level 1 to 100,000 at level 10, split evenly between the two timed
    // halves.
    const int spawns = 10000 * context.strictness;
    std::mt19937 random(7);
    float instance[15];
    double halves[2] = {0, 0};
    // Timing the halves apart shows a cost that grows with the number of spawns: the second half
    // then comes out slower than the first.
    for (int half = 0; half < 2; ++half) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < spawns / 2; ++i) {
            randomInstance(random, instance);
            rokLong result = cls.CreateCustomDynamic(instance);
            if (!isResultCode(result)) {
                // The early return must destroy the class itself, as the call after the loops is
                // not reached.
                cls.destroy();
                return fail("CreateCustomDynamic answered " + std::to_string(result));
            }
        }
        // Nanoseconds per spawn: a half of 5,000 spawns that takes 5 ms gives 5,000,000 / 5,000 =
        // 1,000. Drawing the random instance is part of the measured time.
        halves[half] =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                .count() /
            (spawns / 2);
    }
    cls.destroy();
    std::string leaks = leakReport(1);
    if (!leaks.empty()) return fail(leaks);
    char report[128];
    std::snprintf(report, sizeof report,
                  "%d spawns, %.0f ns a spawn in the first half, %.0f in the second", spawns,
                  halves[0], halves[1]);
    // The time per spawn is reported, not held: a busy machine would make such a check fail.
    return pass(report);
}

Outcome effectFailing(Context& context) {
    PluginClass cls = context.factory.make();
    if (!cls) return fail("CreateObjClass gave no class");
    // Set after the class is made, so the failures fall on the spawns and not on the factory.
    qvEffect_FailNext(1000);
    float instance[15] = {};
    std::mt19937 random(3);
    for (int i = 0; i < 1000; ++i) {
        randomInstance(random, instance);
        rokLong result = cls.CreateCustomDynamic(instance);
        if (!isResultCode(result)) {
            cls.destroy();
            return fail("CreateCustomDynamic answered " + std::to_string(result) +
                        " with no light");
        }
    }
    // Takes back failures that were not used up, as when a spawn asks for no light.
    qvEffect_FailNext(0);
    cls.destroy();
    std::string leaks = leakReport(1);
    return leaks.empty() ? pass("1000 effect calls gave no light") : fail(leaks);
}

struct TestCase {
    // Also the key by which --child, --include and --exclude find the test, so renaming one
    // changes the command line. A name that begins with "factory." runs without the probe in
    // runInChild.
    const char* name;
    // Shown by --list only; nothing checks it against the body.
    const char* checks;
    Outcome (*body)(Context&);
};

// The order here is the order of running and of the report. Names must differ, as a child started
// with --child runs the first match.
const TestCase kTests[] = {
    {"factory.create-delete", "CreateObjClass gives a class; deleting it balances the leak tracker",
     factoryCreateDelete},
    {"factory.repeated", "100 classes made and deleted in turn, the tracker balanced after each",
     factoryRepeated},
    {"class.identity",
     "Identify answers 0 or 1, SetClassID keeps a non-zero ID, CreateCustomStatic answers 0 or "
     "E_FAIL",
     classIdentity},
    {"class.objects",
     "CreateObj gives an object whose GetClass is the class and GetName its name; deleting it "
     "leaks nothing",
     classObjects},
    {"hooks.dynamic", "CreateCustomDynamic answers 0 or E_FAIL and leaks nothing", hooksDynamic},
    {"params.table",
     "names end within 63 characters and differ beyond letter case, kinds are known, value texts "
     "end "
     "within 255 characters by their own rule, Create sorts as the framework does",
     paramsTable},
    {"state.roundtrip",
     "edge values of every kind, Save, a fresh class applies the file, Save again: the same bytes",
     stateRoundTrip},
    {"params.fuzz",
     "random and edge values in every parameter, then PrintParams, Save and spawns: the tracker "
     "balanced",
     paramsFuzz},
    {"alloc.failure",
     "every allocation of the factory and of a spawn fails in turn (plug-ins built with the test "
     "seam)",
     allocationFailure},
    {"spawn.storm",
     "10,000 x strictness spawns with random instances: the tracker balanced, time per spawn "
     "reported",
     spawnStorm},
    {"effect.failing",
     "every effect call gives no light for a while: the plug-in goes on and leaks nothing",
     effectFailing},
};

// ---- running and reporting ---------------------------------------------------------------

struct Report {
    std::string plugin, name;
    Result result;
    std::string reason;
    // Time as the parent sees it, with the child's start and the loading of the plug-in included;
    // 0 for a failed load.
    double milliseconds;
};

// These words are also what a child answers with. outcomeOf and the Windows parent's search look
// for the same spelling, so a change has to be made in all three.
const char* resultName(Result result) {
    return result == Result::Pass ? "PASS" : result == Result::Fail ? "FAIL" : "SKIP";
}

std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// What a child process does: load the plug-in afresh, run the test, give its outcome as text.
std::string runInChild(const TestCase& test, const std::string& plugin, int strictness,
                       const std::string& folder) {
    quietHost();
    // Declared ahead of the context and the test's run, so the plug-in stays loaded while its
    // factory and functions are in use.
    PluginLibrary library;
    std::string error;
    Outcome outcome = fail("not loadable");
    if (library.open(plugin, error)) {
        Context context{library.factory(), library.valueText(), &library, strictness, folder};
        // Measures what one class leaves behind before the test begins. If the probe leaves 2
        // blocks, classLeak is 2 and leakReport(1) tolerates 2. The reset then takes the probe's
        // own blocks off the test's account.
        if (std::strncmp(test.name, "factory.", 8) != 0) {
            PluginClass probe = context.factory.make();
            probe.destroy();
            classLeak = qvMemLeak_OutstandingCount();
            qvMemLeak_Reset();
        }
        outcome = test.body(context);
    } else {
        outcome = fail(error);
    }
    return std::string(resultName(outcome.result)) + "\n" + outcome.reason;
}

// Splits at the first newline only, so a reason may have line breaks of its own. Any word but PASS
// or SKIP reads as Fail, so a garbled answer cannot pass for a success.
Outcome outcomeOf(const std::string& answer) {
    std::size_t newline = answer.find('\n');
    std::string word = answer.substr(0, newline),
                reason = newline == std::string::npos ? "" : answer.substr(newline + 1);
    return {word == "PASS" ? Result::Pass : word == "SKIP" ? Result::Skip : Result::Fail, reason};
}

Outcome hung(double seconds) {
    char reason[96];
    std::snprintf(reason, sizeof reason, "hung: no answer within %g s", seconds);
    return fail(reason);
}

#if !defined(_WIN32)
// Names the signals a faulty plug-in commonly ends with; for others the caller's message still
// gives the number.
const char* signalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGABRT:
            return "SIGABRT";
        case SIGKILL:
            return "SIGKILL";
        default:
            return "a signal";
    }
}

// Runs one test in a child process of its own (fork): the child writes its outcome into a
// pipe; the parent waits for the answer until the limit.
Outcome runIsolated(const TestCase& test, const std::string& plugin,
                    const ValidateOptions& options) {
    int channel[2];
    if (pipe(channel) != 0) return fail("no pipe for the child process");
    // An array, not a literal, because mkdtemp writes the chosen letters over the Xs.
    char pattern[] = "/tmp/rok_validate_XXXXXX";
    const char* made = mkdtemp(pattern);
    // Falls back to /tmp itself when no folder could be made. The removal below tests made for
    // that reason, so /tmp is not what gets deleted.
    std::string folder = made != nullptr ? made : "/tmp";
    // Output still in the stdio buffers would be copied into the child by fork and written twice.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return fail("no child process");
    }
    if (child == 0) {
        close(channel[0]);
        std::string message = runInChild(test, plugin, options.strictness, folder);
        ssize_t written = write(channel[1], message.data(), message.size());
        (void)written;
        close(channel[1]);
        std::fflush(nullptr);
        // _exit leaves out the exit handlers and static destructors that the child inherited from
        // the parent. It does not flush stdio either, hence the fflush before it.
        _exit(0);
    }
    // The parent has to give up its own copy of the write end: while one is open, read would not
    // report the end of the answer.
    close(channel[1]);
    std::string answer;
    // A steady clock, so setting the system's time neither shortens nor stretches the limit.
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(options.timeoutSeconds);
    bool timedOut = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        struct pollfd wait = {channel[0], POLLIN, 0};
        // Waits at most a second at a time, which also keeps the value well within an int. A turn
        // that ends with nothing to read goes back to the deadline check at the top.
        int ready = poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char chunk[4096];
        ssize_t got = read(channel[0], chunk, sizeof chunk);
        if (got <= 0) break;  // the child closed its end: done, or gone
        answer.append(chunk, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    // Has to come before waitpid, which would otherwise block on a child that does not end.
    if (timedOut) kill(child, SIGKILL);
    int status = 0;
    // Collects the child so that no zombie is left, and starts again when a signal interrupts the
    // wait.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::string remove = "rm -rf '" + folder + "'";
    if (made != nullptr) (void)!std::system(remove.c_str());
    // Asked before the signal check: a child killed for its time also reports SIGKILL, and would
    // be called crashed instead of hung.
    if (timedOut) return hung(options.timeoutSeconds);
    if (WIFSIGNALED(status))
        return fail(std::string("crashed: ") + signalName(WTERMSIG(status)) + " (signal " +
                    std::to_string(WTERMSIG(status)) + ")");
    // A child that ended by itself must have exited with 0 and said something. Silence is a
    // failure, since a plug-in that calls exit would otherwise go unnoticed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty())
        return fail("ended with status " +
                    std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                    " before answering (a sanitizer report?)");
    return outcomeOf(answer);
}
#else
// Runs one test in a new process of this same program ("validate --child NAME ..."), which
// writes its outcome to its standard output, a pipe of ours; the parent waits until the limit.
Outcome runIsolated(const TestCase& test, const std::string& plugin,
                    const ValidateOptions& options) {
    char program[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    // A length equal to the buffer's size means that the path was cut short.
    if (length == 0 || length >= sizeof program) return fail("no path of this program");
    char temporary[MAX_PATH];
    if (GetTempPathA(sizeof temporary, temporary) == 0)
        return fail("no folder for temporary files");
    // The counter sets the tests of one run apart and the process ID sets runs apart: process 1234
    // makes rok_validate_1234_1, then rok_validate_1234_2.
    static int made = 0;
    std::string folder = std::string(temporary) + "rok_validate_" +
                         std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++made);
    CreateDirectoryA(folder.c_str(), nullptr);
    // TRUE makes both pipe handles inheritable, which the child's output needs; the read end is
    // taken out again below, as it belongs to the parent alone.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16))
        return fail("no pipe for the child process");
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    char strictness[16];
    std::snprintf(strictness, sizeof strictness, "%d", options.strictness);
    // Must stay in step with parseValidateArguments, which reads these options in the child. The
    // quotes keep paths with spaces in one piece.
    std::string command = std::string("\"") + program + "\" validate --child " + test.name +
                          " --strictness " + strictness + " --folder \"" + folder + "\" \"" +
                          plugin + "\"";
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = writeEnd;
    // Error output shares the pipe, so the answer can have other text before it; the search for
    // the verdict below allows for that.
    start.hStdError = writeEnd;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION child = {};
    // CreateProcess takes the command line as a writable, terminated buffer, so it is copied out
    // of the string.
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    std::fflush(nullptr);
    BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &start, &child);
    // Closed in the parent as soon as the child has its own handle; otherwise the reading below
    // would wait for a writer that is the parent itself.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return fail("no child process");
    }
    DWORD waited =
        WaitForSingleObject(child.hProcess, static_cast<DWORD>(options.timeoutSeconds * 1000));
    // Whatever is not a finished child counts as a timeout, a failed wait included, and leads to
    // the child being ended.
    bool timedOut = waited != WAIT_OBJECT_0;
    if (timedOut) {
        TerminateProcess(child.hProcess, 1);
        // TerminateProcess returns before the process is gone; the wait makes sure it has let go
        // of its files before the folder is removed.
        WaitForSingleObject(child.hProcess, INFINITE);
    }
    std::string answer;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0)
        answer.append(chunk, got);
    CloseHandle(readEnd);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    std::string remove = "rmdir /s /q \"" + folder + "\" >NUL 2>NUL";
    (void)!std::system(remove.c_str());
    if (timedOut) return hung(options.timeoutSeconds);
    // Codes from 0xC0000000 up are the system's error statuses, which a process ended by an
    // unhandled exception gives as its exit code.
    if (status >= 0xC0000000u) {
        char reason[96];
        std::snprintf(reason, sizeof reason, "crashed: exception 0x%08lX%s",
                      static_cast<unsigned long>(status),
                      status == 0xC0000005u ? " (access violation)"
                      : status == 0xC000001Du ? " (illegal instruction)"
                                              : "");
        return fail(reason);
    }
    // The child's standard output is in text mode: its line breaks come as CR LF.
    for (std::size_t at; (at = answer.find("\r\n")) != std::string::npos;) answer.erase(at, 1);
    // Looks for the verdict's word with its newline and drops what comes before, since the plug-in
    // may have printed to the same pipe. This is why the line breaks are put right first.
    std::size_t begin = answer.find("PASS\n");
    if (begin == std::string::npos) begin = answer.find("FAIL\n");
    if (begin == std::string::npos) begin = answer.find("SKIP\n");
    if (status != 0 || begin == std::string::npos)
        return fail("ended with status " + std::to_string(status) + " before answering");
    answer = answer.substr(begin);
    while (!answer.empty() && (answer.back() == '\r' || answer.back() == '\n')) answer.pop_back();
    return outcomeOf(answer);
}

// A crash in a child must end it with its exception code, not open a debugger.
LONG WINAPI endOnException(EXCEPTION_POINTERS* exception) {
    // TerminateProcess does not flush the C library's buffers, so what was printed before the
    // crash would be lost.
    std::fflush(stdout);
    // Ending with the exception's own code is what lets the parent's range check tell a crash from
    // an ordinary exit.
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}
#endif

}  // namespace

// Reads from argv[first] on and returns false with the error set at the first bad argument;
// options may by then hold the values read before it. Whatever does not begin with '-' is taken as
// a plug-in's path.
bool parseValidateArguments(int argc, char** argv, int first, ValidateOptions& options,
                            std::string& error) {
    for (int i = first; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        auto needsValue = [&]() {
            error = arg + " needs a value";
            return false;
        };
        if (arg == "--only-failed") {
            options.onlyFailed = true;
        } else if (arg == "--list") {
            options.list = true;
        } else if (arg == "--timeout") {
            if (!hasValue) return needsValue();
            char* end = nullptr;
            options.timeoutSeconds = std::strtod(argv[++i], &end);
            // Refuses text with no number ("abc") and text with something after it ("5s"). Written
            // as !(x > 0), the test turns away NaN too, and the upper bound of a day keeps the
            // milliseconds within a DWORD.
            if (end == argv[i] || *end != '\0' || !(options.timeoutSeconds > 0) ||
                options.timeoutSeconds > 86400) {
                error = "--timeout expects seconds above 0, got '" + std::string(argv[i]) + "'";
                return false;
            }
        } else if (arg == "--strictness") {
            if (!hasValue) return needsValue();
            char* end = nullptr;
            long level = std::strtol(argv[++i], &end, 10);
            // The range is checked while the value is still a long, so the cast to int below
            // cannot lose anything.
            if (end == argv[i] || *end != '\0' || level < 1 || level > 10) {
                error = "--strictness expects 1 to 10, got '" + std::string(argv[i]) + "'";
                return false;
            }
            options.strictness = static_cast<int>(level);
        } else if (arg == "--child" ||
                   arg == "--folder") {  // how the validator starts its own children
            if (!hasValue) return needsValue();
            (arg == "--child" ? options.child : options.folder) = argv[++i];
        } else if (arg == "--include" || arg == "--exclude" || arg == "--json") {
            if (!hasValue) return needsValue();
            (arg == "--include"   ? options.include
             : arg == "--exclude" ? options.exclude
                                  : options.jsonPath) = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            // Refused instead of being taken for a plug-in, so a mistyped option does not turn up
            // later as a file that will not load.
            error = "unexpected option '" + arg + "'";
            return false;
        } else {
            options.plugins.push_back(arg);
        }
    }
    try {
        // Built only to try the syntax: runValidator builds them again with no handler around it,
        // so a bad pattern has to be caught here.
        std::regex check(options.include), other(options.exclude);
    } catch (const std::regex_error&) {
        error = "--include and --exclude expect regular expressions";
        return false;
    }
    if (!options.list && options.plugins.empty()) {
        error = "no plug-in to validate";
        return false;
    }
    return true;
}

// Works in two roles. With options.child set it runs that one test in this process and prints the
// answer; otherwise it chooses tests, runs each against each plug-in through runIsolated, and
// reports. Returns 0 when nothing failed, 1 for a failed test or an unwritable JSON file, and 3
// when a plug-in would not load.
int runValidator(const ValidateOptions& options) {
    if (!options.child.empty()) {
        for (const TestCase& test : kTests) {
            if (options.child != test.name) continue;
#if defined(_WIN32)
            // Keeps the system's error boxes from appearing; one of them would hold the child
            // until the time limit, and a crash would be reported as a hang.
            SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
            SetUnhandledExceptionFilter(endOnException);
#endif
            std::string answer = runInChild(test, options.plugins.empty() ? "" : options.plugins[0],
                                            options.strictness, options.folder);
            std::fwrite(answer.data(), 1, answer.size(), stdout);
            std::fflush(stdout);
            // 0 even for a failed test, because the answer carries the verdict; the parent reads
            // another status as a child that did not get to answer.
            return 0;
        }
        return 1;
    }
    std::regex include(options.include.empty() ? ".*" : options.include);
    // "$^" asks for the end before the start, which no test name matches, so without --exclude
    // nothing is left out.
    std::regex exclude(options.exclude.empty() ? "$^" : options.exclude);
    std::vector<const TestCase*> chosen;
    // regex_search matches anywhere in the name: "params" chooses both params.table and
    // params.fuzz. Exclusion wins over inclusion.
    for (const TestCase& test : kTests)
        if (std::regex_search(test.name, include) && !std::regex_search(test.name, exclude))
            chosen.push_back(&test);
    if (options.list) {
        for (const TestCase* test : chosen) std::printf("%-22s %s\n", test->name, test->checks);
        return 0;
    }
    std::vector<Report> reports;
    bool anyFailed = false, anyUnloadable = false;
    for (const std::string& plugin : options.plugins) {
        std::printf("== validating '%s' (strictness %d, %g s a test)\n", plugin.c_str(),
                    options.strictness, options.timeoutSeconds);
        {
            // A trial load in the parent, so that a plug-in that cannot be opened gives one "load"
            // failure instead of one for each chosen test. The loop then goes on with the next
            // plug-in.
            PluginLibrary library;
            std::string error;
            if (!library.open(plugin, error)) {
                std::printf("FAIL load: %s\n", error.c_str());
                reports.push_back({plugin, "load", Result::Fail, error, 0});
                anyUnloadable = true;
                continue;
            }
        }  // unloaded again: each test's child loads a fresh copy
        int passed = 0, failed = 0, skipped = 0;
        for (const TestCase* test : chosen) {
            auto start = std::chrono::steady_clock::now();
            Outcome outcome = runIsolated(*test, plugin, options);
            double milliseconds =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            // Recorded before the onlyFailed filter, which thins out the printed lines but not the
            // JSON report or the counts.
            reports.push_back({plugin, test->name, outcome.result, outcome.reason, milliseconds});
            (outcome.result == Result::Pass   ? passed
             : outcome.result == Result::Fail ? failed
                                              : skipped) += 1;
            if (outcome.result == Result::Fail) anyFailed = true;
            if (options.onlyFailed && outcome.result != Result::Fail) continue;
            std::printf("%s %-22s %6.0f ms%s%s\n", resultName(outcome.result), test->name,
                        milliseconds, outcome.reason.empty() ? "" : "  ", outcome.reason.c_str());
            // Shows each line as its test ends, also when the output goes to a file or a pipe.
            std::fflush(stdout);
        }
        std::printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
    }
    if (!options.jsonPath.empty()) {
        std::ofstream json(options.jsonPath, std::ios::binary);
        json << "[\n";
        for (std::size_t i = 0; i < reports.size(); ++i) {
            const Report& report = reports[i];
            char duration[32];
            std::snprintf(duration, sizeof duration, "%.1f", report.milliseconds);
            json << "  {\"plugin\": " << jsonText(report.plugin)
                 << ", \"name\": " << jsonText(report.name) << ", \"result\": \""
                 << resultName(report.result) << "\", \"reason\": " << jsonText(report.reason)
                 << ", \"duration_ms\": " << duration << "}" << (i + 1 < reports.size() ? "," : "")
                 << "\n";
        }
        json << "]\n";
        // A failed open leaves the stream in its failed state through the writes, so this one
        // check covers it. It returns 1 even when the tests passed, as the caller did not get the
        // report asked for.
        if (!json) {
            std::fprintf(stderr, "rokhost: cannot write '%s'\n", options.jsonPath.c_str());
            return 1;
        }
    }
    // A plug-in that would not load outranks failed tests: with both, the answer is 3.
    if (anyUnloadable) return 3;
    return anyFailed ? 1 : 0;
}
