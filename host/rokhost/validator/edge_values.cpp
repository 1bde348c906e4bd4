// The edge values of each parameter kind and the words that stand for a record's value.
#include "edge_values.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "support.h"

namespace validator {

namespace {

// EdgeCase.value is an index into these tables, so the order of the entries fixes which case
// number means which value, and edgesOf must report the length of the same table that applyEdge
// reads.
const float kFloatEdges[] = {
    0.0f,
    -0.0f,
    -1.0f,
    std::numeric_limits<float>::min(),         // the smallest normal float
    std::numeric_limits<float>::denorm_min(),  // a denormal
    std::numeric_limits<float>::max(),
    std::numeric_limits<float>::lowest(),
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::quiet_NaN(),
};
const int32_t kIntEdges[] = {0, -1, 1, std::numeric_limits<int32_t>::min(),
                             std::numeric_limits<int32_t>::max()};
const uint32_t kColorEdges[] = {0u, 0xFFFFFFFFu};
// A string's: empty, then its whole length of one letter, then of the highest byte.
constexpr int kStringEdges = 3;

// Taking the array by reference lets the compiler deduce N; a pointer would not compile here, so a
// count cannot silently go wrong.
template <typename T, std::size_t N>
constexpr int countOf(const T (&)[N]) {
    return static_cast<int>(N);
}

// The range test relies on PARAM_FLOAT2 to PARAM_FLOAT5 being consecutive values.
bool isFloatKind(int32_t kind) {
    return kind == PARAM_FLOAT || (kind >= PARAM_FLOAT2 && kind <= PARAM_FLOAT5);
}

int edgesOf(const rokParam* record) {
    if (record->kind == PARAM_STRING) {
        // With no length to fill, all three string cases would write the same empty string, so one
        // is enough.
        return std::strlen(static_cast<const char*>(record->value)) == 0 ? 1 : kStringEdges;
    }
    if (record->kind == PARAM_COLOR) return countOf(kColorEdges);
    return isFloatKind(record->kind) ? countOf(kFloatEdges) : countOf(kIntEdges);
}

unsigned char* elementAt(rokParam* record, int element) {
    // Number elements are four bytes each, so element 2 starts at byte 8; a string has only
    // element 0, its first character.
    return static_cast<unsigned char*>(record->value) + 4 * static_cast<std::size_t>(element);
}

std::string intWord(int32_t value) { return std::to_string(value); }

std::string colorWord(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

// The elements of a number record in words, one blank between them.
std::string numberWords(const rokParam* record) {
    const auto* bytes = static_cast<const unsigned char*>(record->value);
    std::string words;
    for (int i = 0; i < elementsOf(record); ++i) {
        uint32_t raw = 0;
        // The bits are copied out raw and reinterpreted by kind below, which needs neither
        // alignment nor a pointer cast.
        std::memcpy(&raw, bytes + 4 * static_cast<std::size_t>(i), 4);
        if (i > 0) words += ' ';
        if (record->kind == PARAM_COLOR) {
            words += colorWord(raw);
        } else if (isFloatKind(record->kind)) {
            float value = 0;
            std::memcpy(&value, &raw, 4);
            words += floatWord(value);
        } else {
            int32_t value = 0;
            std::memcpy(&value, &raw, 4);
            words += intWord(value);
        }
    }
    return words;
}

}  // namespace

int elementsOf(const rokParam* record) {
    switch (record->kind) {
        case PARAM_STRING:
        case PARAM_INT:
        case PARAM_FLOAT:
        case PARAM_COLOR:
            return 1;
        default:
            break;
    }
    // The subtraction yields the element count only while the constants keep their values: 2 for
    // PARAM_FLOAT2 needs it to be 5, and 2 for PARAM_INT2 below needs it to be 9.
    if (record->kind >= PARAM_FLOAT2 && record->kind <= PARAM_FLOAT5) return record->kind - 3;
    if (record->kind >= PARAM_INT2 && record->kind <= PARAM_INT5) return record->kind - 7;
    return 0;
}

std::vector<EdgeCase> edgeCases(const std::vector<rokParam*>& records) {
    std::vector<EdgeCase> cases;
    for (std::size_t r = 0; r < records.size(); ++r) {
        const rokParam* record = records[r];
        // An unbound record gets no cases but still uses up its index, so EdgeCase.record stays
        // valid in the caller's list.
        if (record->value == nullptr) continue;
        int elements = elementsOf(record);
        // A kind with no known layout must not reach edgesOf, which would treat it as integers.
        int edges = elements > 0 ? edgesOf(record) : 0;
        // A bound three-element float record gives 3 * 10 = 30 cases, a two-element integer record
        // 2 * 5 = 10.
        for (int element = 0; element < elements; ++element)
            for (int value = 0; value < edges; ++value) cases.push_back({r, element, value});
    }
    return cases;
}

// The old value is overwritten and edge.record is not consulted, so the caller picks the matching
// record and saves what it wants back. After a string's empty case its length is 0, and a later
// fill case writes only the terminator unless the text is restored first.
void applyEdge(rokParam* record, const EdgeCase& edge) {
    unsigned char* target = elementAt(record, edge.element);
    if (record->kind == PARAM_STRING) {
        std::size_t length = std::strlen(reinterpret_cast<char*>(target));
        // The host cannot know a string's room: its length now is the longest known to fit.
        if (edge.value == 0) length = 0;
        char fill = edge.value == 1 ? 'z' : '\xFF';
        std::memset(target, fill, length);
        target[length] = '\0';
        return;
    }
    if (record->kind == PARAM_COLOR) {
        std::memcpy(target, &kColorEdges[edge.value], 4);
    } else if (isFloatKind(record->kind)) {
        std::memcpy(target, &kFloatEdges[edge.value], 4);
    } else {
        std::memcpy(target, &kIntEdges[edge.value], 4);
    }
}

std::string floatWord(float value) {
    // NaN and infinity get fixed words because printf's spelling, such as a sign on a NaN, varies
    // between libraries.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Both zeros compare equal to 0.0f, so only the sign bit tells them apart.
    if (value == 0.0f) return std::signbit(value) ? "-0" : "0";
    char text[32];
    // Nine significant digits are enough to bring any finite float back exactly: 0.1f becomes
    // 0.100000001.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

std::string sceneValue(const rokParam* record) {
    if (record->kind == PARAM_STRING) return sceneWord(static_cast<const char*>(record->value));
    return numberWords(record);
}

bool autosaveValue(const rokParam* record, std::string& text) {
    if (record->kind != PARAM_STRING) {
        text = numberWords(record);
        return true;
    }
    text = static_cast<const char*>(record->value);
    // On false, text still holds the string with its line break, so callers must go by the return
    // value.
    return text.find_first_of("\r\n") == std::string::npos;
}

}  // namespace validator
