// The params group: the table of parameter records a class registers, as the host reads it:
// names, kinds, value texts and the order Create sorts them in.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "qvStandin.h"
#include "registry.h"
#include "support.h"

namespace validator {

namespace {

std::string quoted(const char* name) { return "'" + std::string(name) + "'"; }

// Empty when the record's value text ends within 256 bytes, writes nothing past them, and
// depends on the value alone (not on what the buffer held before).
std::string valueTextFault(PluginLibrary::ValueText valueText, rokParam* record) {
    char first[256 + 16], second[256 + 16];
    std::memset(first, '#', sizeof first);
    std::memset(second, '%', sizeof second);
    first[255] = second[255] = '\0';
    valueText(record, first);
    valueText(record, second);
    bool guard = true;
    for (std::size_t k = 256; k < sizeof first; ++k)
        guard = guard && first[k] == '#' && second[k] == '%';
    if (std::memchr(first, '\0', 256) == nullptr || !guard)
        return quoted(record->name) + ": its value text does not end within 255 characters";
    if (std::strcmp(first, second) != 0)
        return quoted(record->name) +
               ": its value text is not ended by its own rule (it depends on what the buffer "
               "held before)";
    return "";
}

// The names the framework cut while the class was made, each with the lengths it was cut
// from, read from the console lines it prints for them (the record alone cannot tell a cut
// name from one of 63 characters).
using CutNames = std::map<std::string, std::vector<unsigned long>>;

CutNames cutNamesIn(const std::string& console) {
    static const std::string kStart = "\nparameter name of ", kMiddle = " characters cut to 63: '";
    const std::size_t kCut = 63;
    CutNames cuts;
    for (std::size_t at = console.find(kStart); at != std::string::npos;
         at = console.find(kStart, at + 1)) {
        const char* digits = console.c_str() + at + kStart.size();
        char* end = nullptr;
        unsigned long length = std::strtoul(digits, &end, 10);
        std::size_t name = static_cast<std::size_t>(end - console.c_str()) + kMiddle.size();
        if (console.compare(name - kMiddle.size(), kMiddle.size(), kMiddle) != 0 ||
            name + kCut >= console.size() || console[name + kCut] != '\'')
            continue;
        cuts[console.substr(name, kCut)].push_back(length);
    }
    return cuts;
}

// Empty when no name was cut; else the first cut, or two names equal only after their cut.
std::string cutFault(const std::vector<rokParam*>& records, const CutNames& cuts) {
    for (const rokParam* record : records) {
        if (!nameEnds(record)) continue;
        auto cut = cuts.find(record->name);
        if (cut == cuts.end()) continue;
        const std::vector<unsigned long>& lengths = cut->second;
        std::size_t same = static_cast<std::size_t>(
            std::count_if(records.begin(), records.end(), [record](const rokParam* other) {
                return nameEnds(other) && std::strcmp(other->name, record->name) == 0;
            }));
        if (same > 1 && lengths.size() > 1)
            return "names of " + std::to_string(lengths[0]) + " and " + std::to_string(lengths[1]) +
                   " characters are equal only after the framework "
                   "cut them to 63: " +
                   quoted(record->name);
        return quoted(record->name) + ": its name of " + std::to_string(lengths[0]) +
               " characters was cut to 63 by the framework";
    }
    return "";
}

// Empty when record i has an ended name unlike the earlier ones', a known kind and, where the
// library exports GetValueText, a sound value text.
std::string recordFault(const std::vector<rokParam*>& records, std::size_t i,
                        PluginLibrary::ValueText valueText) {
    rokParam* record = records[i];
    if (!nameEnds(record))
        return "record " + std::to_string(i) +
               ": its name is longer than 63 characters (not ended in 64 bytes)";
    if (record->kind < PARAM_STRING || record->kind > PARAM_CUSTOMTEXT)
        return quoted(record->name) + ": unknown kind " + std::to_string(record->kind);
    for (std::size_t j = 0; j < i; ++j)
        if (nameEnds(records[j]) && compareFolded(records[j]->name, record->name) == 0)
            return quoted(records[j]->name) + " and " + quoted(record->name) +
                   " differ only in case";
    return valueText == nullptr ? "" : valueTextFault(valueText, record);
}

// Empty when Create leaves the records in the framework's order: by name, beyond letter case.
std::string sortFault(PluginClass& cls, const std::vector<rokParam*>& records) {
    std::vector<std::string> expected;
    expected.reserve(records.size());
    for (rokParam* record : records) expected.push_back(record->name);
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return compareFolded(a.c_str(), b.c_str()) < 0;
    });
    cls.Create();
    std::vector<rokParam*> sorted = recordsOf(cls);
    for (std::size_t i = 0; i < sorted.size(); ++i)
        if (compareFolded(sorted[i]->name, expected[i].c_str()) != 0)
            return "after Create, record " + std::to_string(i) + " is " + quoted(sorted[i]->name) +
                   ", not " + quoted(expected[i].c_str());
    return "";
}

// Every check of one class's table, the cut names first; empty when it is sound.
std::string tableFault(PluginClass& cls, const CutNames& cuts, PluginLibrary::ValueText valueText) {
    std::vector<rokParam*> records = recordsOf(cls);
    std::string why = cutFault(records, cuts);
    for (std::size_t i = 0; i < records.size() && why.empty(); ++i)
        why = recordFault(records, i, valueText);
    if (why.empty() && cls.fields()->sortOnCreate) why = sortFault(cls, records);
    return why;
}

Outcome paramsTable(TestContext& context) {
    // The class made here, after the console was emptied, so that its lines are its own.
    qvKernel_ClearConsole();
    PluginClass cls = context.factory.make();
    if (!cls) return fail("CreateObjClass gave no class");
    CutNames cuts = cutNamesIn(qvKernel_ConsoleText());
    std::vector<rokParam*> records = recordsOf(cls);
    std::string why = tableFault(cls, cuts, context.valueText);
    cls.destroy();
    if (why.empty()) why = context.leaks(1);
    if (!why.empty()) return fail(why);
    return pass(
        std::to_string(records.size()) + " record(s)" +
        (context.valueText == nullptr ? ", texts not checked (no GetValueText export)" : ""));
}

const TestCase kTests[] = {
    {"params.table",
     "no name cut by the framework, names end within 63 characters and differ beyond letter "
     "case, kinds are known, value texts end within 255 characters by their own rule, Create "
     "sorts as the framework does",
     Fixture::Classes, paramsTable},
};

}  // namespace

TestGroup paramsTests() { return groupOf(kTests); }

}  // namespace validator
