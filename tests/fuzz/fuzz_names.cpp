// Fuzz target: names of any bytes and length through Setup, SetModule, AddParam, GetParam,
// SortParams, PrintParams and Save. Every name is held cut to its array, every record is found
// again by its own name, the sort orders by the case-insensitive rule (checked here on its
// own), and nothing leaks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvStandin.h"
#include "rokQModule.h"

namespace {

struct Module : rokModuleClass {
    int32_t values[40] = {};
};

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz_names: %s\n", what);
    std::abort();
}

int lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
int compareFolded(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int x = lower(static_cast<unsigned char>(*a)), y = lower(static_cast<unsigned char>(*b));
        if (x != y || x == 0) return x - y;
    }
}

std::string savePath() {
    static std::string path = [] {
        char pattern[] = "/tmp/rok_fuzz_names_XXXXXX";
        const char* dir = mkdtemp(pattern);
        return std::string(dir != nullptr ? dir : "/tmp") + "/auto.txt";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static bool quiet = (qvKernel_SetEcho(0), qvRecord_SetEnabled(0), true);
    (void)quiet;
    // The input's lines are the names: class, file part, module, then one per record.
    std::vector<std::string> names(3);
    std::size_t line = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            ++line;
            if (line >= 3) names.emplace_back();
            continue;
        }
        if (names.size() > 3 + 40) break;
        names[std::min(line, names.size() - 1)].push_back(static_cast<char>(data[i]));
    }
    auto* module = new ("fuzz_names", 1) Module;
    std::string file = savePath();
    module->Setup(&names[0][0], &file[0], &names[1][0], nullptr);
    require(std::strlen(module->name) <= 63 && std::strlen(module->module) <= 63,
            "a name longer than its array");
    module->SetModule(&names[2][0]);
    std::size_t records = names.size() - 3;
    for (std::size_t i = 0; i < records && i < 40; ++i)
        module->AddParam(new rokParam(names[3 + i].c_str(), &module->values[i], -1));
    for (int i = 0; i < module->paramCount; ++i) {
        rokParam* record = module->GetParam(i);
        require(std::strlen(record->name) <= 63, "a record name longer than 63");
        std::string name = record->name;
        rokParam* found = module->GetParam(&name[0]);
        require(found != nullptr && compareFolded(found->name, record->name) == 0,
                "a record not found by its name");
    }
    module->SortParams();
    for (int i = 1; i < module->paramCount; ++i)
        require(compareFolded(module->params[i - 1]->name, module->params[i]->name) <= 0,
                "not sorted");
    module->PrintParams();
    module->Save(nullptr);
    delete module;
    require(qvMemLeak_OutstandingCount() == 0 && qvMemLeak_UnknownFreeCount() == 0,
            "the leak tracker is not balanced");
    qvRecord_Clear();
    qvKernel_ClearConsole();
    return 0;
}
