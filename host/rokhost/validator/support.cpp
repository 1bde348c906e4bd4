// The helpers that the groups of tests share.
#include "support.h"

#include <cstdio>
#include <cstring>

namespace validator {

namespace {

// Moves only A to Z, by 32 ('K', 75, becomes 107), whatever the locale; other bytes stand for
// themselves.
int foldCase(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

}  // namespace

bool isResultCode(rokLong result) { return result == 0 || result == ROK_E_FAIL; }

// Gives the difference of the first unlike folded bytes: "Size" against "sizes" agrees for four
// letters, then returns 0 - 115 = -115.
int compareFolded(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int x = foldCase(static_cast<unsigned char>(*a)),
            y = foldCase(static_cast<unsigned char>(*b));
        // A shorter name differs at its null, and equal names stop at x == 0, so neither is read
        // past its end.
        if (x != y || x == 0) return x - y;
    }
}

std::vector<rokParam*> recordsOf(const PluginClass& cls) {
    std::vector<rokParam*> records;
    const rokCustomClass* fields = cls.fields();
    // Null entries are dropped, so an index into the result can be lower than the record's index
    // in the class's own list.
    for (int32_t i = 0; i < fields->paramCount; ++i)
        if (fields->params[i] != nullptr) records.push_back(fields->params[i]);
    return records;
}

bool nameEnds(const rokParam* record) {
    // The search is bounded by the array, so a name without a null is not read beyond it.
    return std::memchr(record->name, '\0', sizeof record->name) != nullptr;
}

std::string sceneWord(const std::string& text) {
    std::string word = "\"";
    for (char byte : text) {
        auto c = static_cast<unsigned char>(byte);
        if (c == '"' || c == '\\') {
            word += '\\';
            word += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            word += escaped;
        } else {
            word += static_cast<char>(c);
        }
    }
    return word + "\"";
}

void randomInstance(std::mt19937& random, float* instance) {
    std::uniform_real_distribution<float> spread(-1000.0f, 1000.0f);
    for (int i = 0; i < 15; ++i) instance[i] = spread(random);
}

}  // namespace validator
