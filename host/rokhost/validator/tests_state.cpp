// The state group: a class's parameters saved, read back by a fresh class from the file, and
// saved again, driven through the reference host's own scene runner as a scene would.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "registry.h"
#include "scene_runner.h"
#include "support.h"

namespace validator {

namespace {

// The words that set a record to an edge value of its kind; empty for a kind with no text form.
std::string edgeValue(const rokParam* record) {
    switch (record->kind) {
        case PARAM_STRING: {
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
    static const char* const kFloats[] = {"1e30", "-0.5", "3.25", "-99999", "0"};
    static const char* const kInts[] = {"2147483647", "-2147483648", "0", "-1", "12345"};
    std::string words;
    if (record->kind >= PARAM_FLOAT2 && record->kind <= PARAM_FLOAT5)
        for (int i = 0; i < record->kind - 3; ++i) words += std::string(i ? " " : "") + kFloats[i];
    if (record->kind >= PARAM_INT2 && record->kind <= PARAM_INT5)
        for (int i = 0; i < record->kind - 7; ++i) words += std::string(i ? " " : "") + kInts[i];
    return words;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The scene's "set" lines for a class's records, and the records that have no text form.
struct EdgeValues {
    std::string sets;     // one "set NAME VALUE" line a record
    int settable = 0;     // records set
    std::string skipped;  // the others' names, for the report
    std::set<std::string> skippedNames;
    std::string unbound;  // records bound to no value: no host can set them
};

EdgeValues edgeValuesOf(const PluginClass& cls) {
    EdgeValues values;
    for (rokParam* record : recordsOf(cls)) {
        if (!nameEnds(record)) continue;
        if (record->value == nullptr && record->kind >= PARAM_STRING &&
            record->kind <= PARAM_INT5) {
            values.unbound +=
                (values.unbound.empty() ? "'" : ", '") + std::string(record->name) + "'";
            continue;
        }
        std::string value = edgeValue(record);
        if (value.empty()) {
            values.skipped += std::string(values.skipped.empty() ? "" : ", ") + record->name;
            values.skippedNames.insert(record->name);
            continue;
        }
        // Every value the validator sets is followed by ParamChanged, as an engine's editor does.
        values.sets += "set " + sceneWord(record->name) + " " + value + "\nparam-changed " +
                       sceneWord(record->name) + "\n";
        ++values.settable;
    }
    return values;
}

// The file's lines but those of the records that have no text form to read back.
std::string keptLines(const std::string& text, const std::set<std::string>& skippedNames) {
    std::string lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::string name = line.compare(0, 2, "//") == 0 ? line.substr(2) : line;
        name = name.substr(0, name.find(" = "));
        if (skippedNames.count(name) == 0) lines += line + "\n";
    }
    return lines;
}

// Runs the round trip as a scene: a class set to the edge values saves `first`; a fresh class
// applies it and saves `second`. Empty when it ran and leaked nothing; else why not.
std::string runRoundTrip(TestContext& context, const std::string& sets, const std::string& first,
                         const std::string& second) {
    std::string scene = "class\nsetup validated " + sceneWord(first) + " m\n" + sets +
                        "save\nclass\napply " + sceneWord(first) + "\nsave " + sceneWord(second) +
                        "\n";
#if defined(_WIN32)
    std::FILE* sink = std::fopen("NUL", "w");
#else
    std::FILE* sink = std::fopen("/dev/null", "w");
#endif
    std::string error;
    bool ran, balanced;
    {
        SceneRunner runner(context.factory, sink, RunOptions{true, 16});
        std::istringstream text(scene);
        ran = runner.run(text, "round trip", error);
        runner.finish();
        // The class that listed the records, and the scene's two.
        balanced = context.leaks(3).empty();
    }
    std::fclose(sink);
    if (!ran) return "the host could not run the round trip: " + error;
    if (!balanced) return "the round trip leaked: " + context.leaks(3);
    return "";
}

Outcome stateRoundTrip(TestContext& context) {
    PluginClass cls = context.factory.make();
    if (!cls) return fail("CreateObjClass gave no class");
    EdgeValues values = edgeValuesOf(cls);
    cls.destroy();
    if (!values.unbound.empty())
        return fail("record(s) bound to no value, which no host can set: " + values.unbound);
    if (values.settable == 0)
        return skip("no parameter can be read back from text" +
                    (values.skipped.empty() ? "" : ": " + values.skipped));
    const std::string first = context.folder + "/first.txt",
                      second = context.folder + "/second.txt";
    std::string fault = runRoundTrip(context, values.sets, first, second);
    if (!fault.empty()) return fail(fault);
    // Lines of the records that have no text form to read back are left out of the comparison.
    std::string saved = readAll(first), again = readAll(second);
    if (saved.empty() ||
        keptLines(saved, values.skippedNames) != keptLines(again, values.skippedNames))
        return fail("the file saved after applying the first differs from it");
    return pass(
        std::to_string(values.settable) + " parameter(s) round-trip" +
        (values.skipped.empty() ? "" : "; skipped, no text form to read back: " + values.skipped));
}

const TestCase kTests[] = {
    {"state.roundtrip",
     "edge values of every kind, Save, a fresh class applies the file, Save again: the same bytes",
     Fixture::Classes, stateRoundTrip},
};

}  // namespace

TestGroup stateTests() { return groupOf(kTests); }

}  // namespace validator
