// Fuzz target: GetValueText of every kind over any value bytes, held to a rendering of the
// same text rule written apart from the library's (iostreams instead of its printf calls),
// and to the 256-byte buffer: the text ends within it and nothing is written past it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>

#include "rokQModule.h"

namespace {

template <typename T>
T read(const uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::string fixed(double value, int decimals) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

// The text rule of each kind, from the value's bytes.
std::string expectedText(int32_t kind, const uint8_t* value) {
    std::string text;
    switch (kind) {
        case PARAM_STRING:
            text = reinterpret_cast<const char*>(value);
            return text.substr(0, ROK_VALUE_TEXT_SIZE - 1);
        case PARAM_INT:
            return std::to_string(read<int32_t>(value));
        case PARAM_FLOAT:
            return fixed(read<float>(value), 5);
        case PARAM_COLOR: {
            uint32_t color = read<uint32_t>(value);
            return std::to_string(color >> 24) + " " + std::to_string((color >> 16) & 0xFF) + " " +
                   std::to_string((color >> 8) & 0xFF) + " " + std::to_string(color & 0xFF);
        }
        default:
            break;
    }
    if (kind >= PARAM_FLOAT2 && kind <= PARAM_FLOAT5) {
        for (int i = 0; i < kind - 3; ++i)
            text += (i ? " " : "") + fixed(read<float>(value + 4 * i), 2);
        return text;
    }
    if (kind >= PARAM_INT2 && kind <= PARAM_INT5) {
        for (int i = 0; i < kind - 7; ++i)
            text += (i ? " " : "") + std::to_string(read<int32_t>(value + 4 * i));
        return text;
    }
    return "";  // no text rule
}

void fail(const char* what, int32_t kind, const std::string& got, const std::string& want) {
    std::fprintf(stderr, "fuzz_value_text: %s (kind %d)\n  got  '%s'\n  want '%s'\n", what, kind,
                 got.c_str(), want.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    int32_t kind = static_cast<int32_t>(data[0] % 17) - 1;  // -1 to 15: every rule and beyond
    if (kind == PARAM_CUSTOMTEXT) return 0;                 // a formatter's text is its own
    // The value: the input's remaining bytes, zero-padded and zero-terminated.
    std::string value(reinterpret_cast<const char*>(data + 1), size - 1);
    value.resize(std::max<std::size_t>(value.size(), 32), '\0');
    value.push_back('\0');
    rokParam record("fuzz", kind, &value[0], -1);
    char out[ROK_VALUE_TEXT_SIZE + 32];
    std::memset(out, '#', sizeof out);
    record.GetValueText(out);
    if (std::memchr(out, '\0', ROK_VALUE_TEXT_SIZE) == nullptr)
        fail("text not ended within 256 bytes", kind, "", "");
    for (std::size_t i = ROK_VALUE_TEXT_SIZE; i < sizeof out; ++i)
        if (out[i] != '#') fail("written past the 256-byte buffer", kind, out, "");
    std::string want = expectedText(kind, reinterpret_cast<const uint8_t*>(value.data()));
    if (want != out) fail("text differs from the rule", kind, out, want);
    return 0;
}
