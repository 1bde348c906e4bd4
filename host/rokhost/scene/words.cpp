// The scene language's words: splitting, parameter values, escaping.
#include "scene/words.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace scene {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// What stops a run of plain characters in a word: a blank (outside quotes), or a byte that
// needs a look of its own (a quote, a backslash, a zero byte). One table look-up a byte.
constexpr unsigned char kBlank = 1, kSpecial = 2;
struct ByteClasses {
    unsigned char of[256] = {};
    constexpr ByteClasses() {
        of[static_cast<unsigned char>(' ')] = of[static_cast<unsigned char>('\t')] =
            of[static_cast<unsigned char>('\r')] = kBlank;
        of[static_cast<unsigned char>('"')] = of[static_cast<unsigned char>('\\')] = of[0] =
            kSpecial;
    }
};
constexpr ByteClasses kByteClasses;

// Reads what line[i] starts, a zero byte or a backslash, into word. Answers where it ends, or
// npos with a message: a zero byte never stands in a line, a backslash starts an escape.
std::size_t readSpecial(const std::string& line, std::size_t i, std::string& word,
                        std::string& error) {
    const std::size_t size = line.size();
    if (line[i] == '\0') {
        error = "a zero byte cannot stand in a scene line";
        return std::string::npos;
    }
    if (i + 1 >= size) {
        error = "a backslash ends the line";
        return std::string::npos;
    }
    const char next = line[i + 1];
    if (next == '\\' || next == '"') {
        word += next;
        return i + 2;
    }
    if (next != 'x' || i + 3 >= size || hexDigit(line[i + 2]) < 0 || hexDigit(line[i + 3]) < 0) {
        error = "unknown escape; expected \\xHH, \\\\ or \\\"";
        return std::string::npos;
    }
    const char byte = static_cast<char>(hexDigit(line[i + 2]) * 16 + hexDigit(line[i + 3]));
    if (byte == '\0') {
        error = "\\x00 cannot stand in a text";
        return std::string::npos;
    }
    word += byte;
    return i + 4;
}

// Where the run of plain bytes from data[i] ends: at the first byte that stops marks.
std::size_t plainRunEnd(const char* data, std::size_t i, std::size_t size, unsigned char stops) {
    while (i < size && (kByteClasses.of[static_cast<unsigned char>(data[i])] & stops) == 0) ++i;
    return i;
}

// Reads the word that starts at line[start], a byte that is no blank, into word, up to the
// blank after it: at least one byte or a pair of quotes (so that "" is a word). Answers where
// the word ends, or npos with a message. The position is a local of its own: the compiler must
// assume that a write into word's bytes could change anything reached through a reference.
std::size_t readWord(const std::string& line, std::size_t start, std::string& word,
                     std::string& error) {
    const char* data = line.data();  // line is never one of the words
    const std::size_t size = line.size();
    std::size_t i = start;
    bool quoted = false;
    while (i < size && (quoted || !isBlank(data[i]))) {
        // A run of plain characters goes in at once.
        const std::size_t run = plainRunEnd(data, i, size, quoted ? kSpecial : (kSpecial | kBlank));
        if (run > i) {
            word.append(data + i, run - i);
            i = run;
        } else if (data[i] == '"') {
            quoted = !quoted;
            ++i;
        } else if ((i = readSpecial(line, i, word, error)) == std::string::npos) {
            return i;
        }
    }
    if (!quoted) return i;
    error = "a quoted text is not closed";
    return std::string::npos;
}

// Splits line into words; with head, the first word goes there and the others into words.
bool splitInto(const std::string& line, std::string* head, std::vector<std::string>& words,
               std::string& error) {
    const std::size_t skip = head != nullptr ? 1 : 0;
    const char* data = line.data();  // line is never one of the words
    const std::size_t size = line.size();
    std::size_t count = 0;
    std::size_t i = 0;
    while (true) {
        while (i < size && isBlank(data[i])) ++i;
        if (i >= size) break;
        if (count >= skip && count - skip == words.size()) words.emplace_back();
        std::string& word = count < skip ? *head : words[count - skip];
        word.clear();
        i = readWord(line, i, word, error);
        if (i == std::string::npos) return false;
        ++count;
    }
    words.resize(count > skip ? count - skip : 0);
    return true;
}

}  // namespace

bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
    return splitInto(line, nullptr, words, error);
}

bool splitHeadAndWords(const std::string& line, std::string& head, std::vector<std::string>& words,
                       std::string& error) {
    head.clear();
    return splitInto(line, &head, words, error);
}

std::size_t shownLength(const std::string& line) {
    std::size_t length = line.size();
    while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == ' ')) --length;
    return length;
}

bool parseFloat(const std::string& word, float& value) {
    if (word.empty()) return false;
    // A whole number of up to seven digits is a float exactly: no need for the general parser.
    std::size_t sign = word[0] == '-' ? 1 : 0;
    if (word.size() > sign && word.size() - sign <= 7) {
        int32_t whole = 0;
        std::size_t i = sign;
        while (i < word.size() && word[i] >= '0' && word[i] <= '9')
            whole = whole * 10 + (word[i++] - '0');
        if (i == word.size()) {
            value = sign ? -static_cast<float>(whole) : static_cast<float>(whole);
            return true;
        }
    }
    errno = 0;
    char* end = nullptr;
    float parsed = std::strtof(word.c_str(), &end);
    if (end != word.c_str() + word.size()) return false;
    if (errno == ERANGE && std::isinf(parsed)) return false;  // too large for a float
    value = parsed;
    return true;
}

namespace {

// Decimal, or hexadecimal after 0x: a leading zero is no octal mark.
bool parseWide(const std::string& word, long long& value) {
    if (word.empty() || word.size() > 24) return false;
    std::size_t sign = (word[0] == '-' || word[0] == '+') ? 1 : 0;
    bool hex = word.size() > sign + 2 && word[sign] == '0' &&
               (word[sign + 1] == 'x' || word[sign + 1] == 'X');
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(word.c_str(), &end, hex ? 16 : 10);
    if (end != word.c_str() + word.size() || errno == ERANGE) return false;
    value = parsed;
    return true;
}

}  // namespace

bool parseInt(const std::string& word, int32_t& value) {
    long long wide;
    if (!parseWide(word, wide) || wide < INT32_MIN || wide > INT32_MAX) return false;
    value = static_cast<int32_t>(wide);
    return true;
}

bool parseCount(const std::string& word, int32_t& value) {
    return parseInt(word, value) && value >= 0;
}

namespace {

// Appends the bytes of each word's value; false with a message at the first that does not parse.
template <typename Number>
bool appendNumbers(const std::vector<std::string>& words,
                   bool (*parse)(const std::string&, Number&), const char* complaint,
                   std::vector<unsigned char>& bytes, std::string& error) {
    for (const std::string& word : words) {
        Number value;
        if (!parse(word, value)) {
            error = "'" + excerpt(word) + "' " + complaint;
            return false;
        }
        const auto* start = reinterpret_cast<const unsigned char*>(&value);
        bytes.insert(bytes.end(), start, start + sizeof value);
    }
    return true;
}

// True when there are count words; else false with a message naming what they should be.
bool expectCount(const std::vector<std::string>& words, std::size_t count, const char* what,
                 std::string& error) {
    if (words.size() == count) return true;
    error = "expected " + std::to_string(count) + " " + what + (count == 1 ? "" : "s") + ", got " +
            std::to_string(words.size());
    return false;
}

void appendBytes(std::vector<unsigned char>& bytes, const void* data, std::size_t size) {
    const auto* start = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), start, start + size);
}

// Kind 1, a string: one word, no longer than the text it replaces, with its terminator.
bool parseText(const std::vector<std::string>& words, std::size_t currentLength,
               std::vector<unsigned char>& bytes, std::string& error) {
    if (!expectCount(words, 1, "text", error)) return false;
    if (words[0].size() > currentLength) {
        error = "a text may not grow: its room is unknown to the host (at most " +
                std::to_string(currentLength) + " characters here)";
        return false;
    }
    appendBytes(bytes, words[0].c_str(), words[0].size() + 1);
    return true;
}

// Kind 4, a colour: four bytes, most significant first, or one 32-bit number.
bool parseColour(const std::vector<std::string>& words, std::vector<unsigned char>& bytes,
                 std::string& error) {
    uint32_t color = 0;
    if (words.size() == 4) {
        for (const std::string& word : words) {
            int32_t part;
            if (!parseInt(word, part) || part < 0 || part > 255) {
                error = "'" + excerpt(word) + "' is not a colour byte 0 to 255";
                return false;
            }
            color = (color << 8) | static_cast<uint32_t>(part);
        }
    } else if (words.size() == 1) {
        long long wide;
        if (!parseWide(words[0], wide) || wide < 0 || wide > 0xFFFFFFFFLL) {
            error = "'" + excerpt(words[0]) + "' is not a 32-bit colour";
            return false;
        }
        color = static_cast<uint32_t>(wide);
    } else {
        error = "expected 4 colour bytes or one 32-bit colour, got " + std::to_string(words.size());
        return false;
    }
    appendBytes(bytes, &color, sizeof color);
    return true;
}

}  // namespace

bool settableFromText(int32_t kind) { return kind >= 1 && kind <= 12; }

bool parseValue(int32_t kind, const std::vector<std::string>& words, std::size_t currentLength,
                std::vector<unsigned char>& bytes, std::string& error) {
    bytes.clear();
    if (kind == 1) return parseText(words, currentLength, bytes, error);
    if (kind == 4) return parseColour(words, bytes, error);
    if (kind == 2 || (kind >= 9 && kind <= 12))  // an integer, or 2 to 5 of them
        return expectCount(words, kind == 2 ? 1 : static_cast<std::size_t>(kind - 7), "integer",
                           error) &&
               appendNumbers<int32_t>(words, parseInt, "is not a 32-bit integer", bytes, error);
    if (kind == 3 || (kind >= 5 && kind <= 8))  // a float, or 2 to 5 of them
        return expectCount(words, kind == 3 ? 1 : static_cast<std::size_t>(kind - 3), "number",
                           error) &&
               appendNumbers<float>(words, parseFloat, "is not a number that fits a float", bytes,
                                    error);
    error = "a parameter of kind " + std::to_string(kind) + " cannot be set from text";
    return false;
}

void appendEscaped(std::string& out, const char* data, std::size_t size, bool backslashes) {
    struct ToString {
        std::string& out;
        void put(const char* bytes, std::size_t count) { out.append(bytes, count); }
    } sink{out};
    escapeInto(sink, data, size, backslashes);
}

namespace {

std::string escapeText(const std::string& text, bool backslashes) {
    std::string shown;
    appendEscaped(shown, text.data(), text.size(), backslashes);
    return shown;
}

}  // namespace

std::string escape(const std::string& text) { return escapeText(text, true); }
std::string excerpt(const std::string& text) {
    constexpr std::size_t kLongest = 80;
    if (text.size() <= kLongest) return escape(text);
    return escape(text.substr(0, kLongest)) + "...";
}
std::string escapeControls(const std::string& text) { return escapeText(text, false); }

}  // namespace scene
