// The params group: the table of parameter records a class registers, as the host reads it:
// names, kinds, value texts and the order Create sorts them in.
#include <algorithm>
#include <cstring>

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

Outcome paramsTable(TestContext& context) {
    std::vector<rokParam*> records = recordsOf(context.cls);
    std::string why;
    for (std::size_t i = 0; i < records.size() && why.empty(); ++i)
        why = recordFault(records, i, context.valueText);
    if (why.empty() && context.cls.fields()->sortOnCreate) why = sortFault(context.cls, records);
    if (!why.empty()) return fail(why);
    return pass(
        std::to_string(records.size()) + " record(s)" +
        (context.valueText == nullptr ? ", texts not checked (no GetValueText export)" : ""));
}

const TestCase kTests[] = {
    {"params.table",
     "names end within 63 characters and differ beyond letter case, kinds are known, value texts "
     "end within 255 characters by their own rule, Create sorts as the framework does",
     Fixture::Class, paramsTable},
};

}  // namespace

TestGroup paramsTests() { return groupOf(kTests); }

}  // namespace validator
