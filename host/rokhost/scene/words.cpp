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

// Reads what data[i] starts, a zero byte or a backslash, into word. Answers where it ends, or
// npos with a message: a zero byte never stands in a line, a backslash starts an escape.
std::size_t readSpecial(const char* data, std::size_t size, std::size_t i, std::string& word,
                        std::string& error) {
    if (data[i] == '\0') {
        error = "a zero byte cannot stand in a scene line";
        return std::string::npos;
    }
    if (i + 1 >= size) {
        error = "a backslash ends the line";
        return std::string::npos;
    }
    const char next = data[i + 1];
    if (next == '\\' || next == '"') {
        word += next;
        return i + 2;
    }
    if (next != 'x' || i + 3 >= size || hexDigit(data[i + 2]) < 0 || hexDigit(data[i + 3]) < 0) {
        error = "unknown escape; expected \\xHH, \\\\ or \\\"";
        return std::string::npos;
    }
    const char byte = static_cast<char>(hexDigit(data[i + 2]) * 16 + hexDigit(data[i + 3]));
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

bool endsWord(const char* data, std::size_t i, std::size_t size) {
    return i >= size || isBlank(data[i]);
}

// Unescapes the word that starts at data[start] onto the end of decoded, up to the blank
// after it. Answers where the word ends, or npos with a message. The position is a local of
// its own: the compiler must assume that a write into decoded's bytes could change anything
// reached through a reference.
std::size_t decodeWord(const char* data, std::size_t size, std::size_t start, std::string& decoded,
                       std::string& error) {
    std::size_t i = start;
    bool quoted = false;
    while (i < size && (quoted || !isBlank(data[i]))) {
        // A run of plain characters goes in at once.
        const std::size_t run = plainRunEnd(data, i, size, quoted ? kSpecial : (kSpecial | kBlank));
        if (run > i) {
            decoded.append(data + i, run - i);
            i = run;
        } else if (data[i] == '"') {
            quoted = !quoted;
            ++i;
        } else if ((i = readSpecial(data, size, i, decoded, error)) == std::string::npos) {
            return i;
        }
    }
    if (!quoted) return i;
    error = "a quoted text is not closed";
    return std::string::npos;
}

// Reads the word that starts at data[start], which holds a quote, a backslash or a zero byte
// before its end, onto the end of out.words: at least one byte or a pair of quotes (so that ""
// is a word). A word quoted whole with nothing to unescape is a view of the line; any other is
// unescaped into out.decoded. Answers where the word ends, or npos with a message.
std::size_t readMarkedWord(const char* data, std::size_t size, std::size_t start, LineWords& out,
                           std::string& error) {
    if (data[start] == '"') {
        const std::size_t close = plainRunEnd(data, start + 1, size, kSpecial);
        if (close < size && data[close] == '"' && endsWord(data, close + 1, size)) {
            out.words.emplace_back(data + start + 1, close - start - 1);
            return close + 1;
        }
    }
    // No unescaped word is longer than its text, so that room for the whole line, made before
    // the first of them, keeps every view of decoded valid until the line is done.
    std::string& decoded = out.decoded;
    if (decoded.empty() && decoded.capacity() < size) decoded.reserve(size);
    const std::size_t from = decoded.size();
    const std::size_t end = decodeWord(data, size, start, decoded, error);
    if (end != std::string::npos)
        out.words.emplace_back(decoded.data() + from, decoded.size() - from);
    return end;
}

}  // namespace

// Each byte is looked up once: a run of blanks, then a word's run of plain bytes up to the blank
// or the line's end that ends it, made a view where it is kept. A word with a byte that needs
// a look of its own is read again from its start by readMarkedWord.
bool splitWords(std::string_view line, LineWords& out, std::string& error) {
    const char* data = line.data();
    const std::size_t size = line.size();
    out.words.clear();
    out.decoded.clear();
    std::size_t i = 0;
    while (true) {
        unsigned char stop = kBlank;
        while (i < size && (stop = kByteClasses.of[static_cast<unsigned char>(data[i])]) == kBlank)
            ++i;
        if (i >= size) return true;
        const std::size_t start = i;
        while (stop == 0 && ++i < size) stop = kByteClasses.of[static_cast<unsigned char>(data[i])];
        if (stop != kSpecial) {
            out.words.emplace_back(data + start, i - start);
            continue;
        }
        i = readMarkedWord(data, size, start, out, error);
        if (i == std::string::npos) return false;
    }
}

std::size_t shownLength(std::string_view line) {
    std::size_t length = line.size();
    while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == ' ')) --length;
    return length;
}

namespace {

// The bytes a float's text may be made of when it holds no parenthesis: digits, signs, the
// point, blanks the C parser skips first, and the letters of exponents, hexadecimal digits,
// "inf", "infinity" and "nan". A word with any other byte is no float, however long it is.
bool mayBeFloatText(std::string_view word) {
    if (word.find('(') != std::string_view::npos) return true;
    for (char c : word) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) continue;
        if (std::strchr("+-. \t\n\v\f\rxXpPiInNtTyY", c) == nullptr || c == '\0') return false;
    }
    return true;
}

}  // namespace

bool parseFloatText(std::string_view word, float& value) {
    if (word.empty()) return false;
    // The C parser wants a terminated text: a short word is copied onto the stack, a long one
    // only once a look at its bytes has not ruled it out.
    char shortText[64];
    std::string longText;
    const char* text = shortText;
    if (word.size() < sizeof shortText) {
        std::memcpy(shortText, word.data(), word.size());
        shortText[word.size()] = '\0';
    } else {
        if (!mayBeFloatText(word)) return false;
        longText.assign(word.data(), word.size());
        text = longText.c_str();
    }
    errno = 0;
    char* end = nullptr;
    float parsed = std::strtof(text, &end);
    if (end != text + word.size()) return false;
    if (errno == ERANGE && std::isinf(parsed)) return false;  // too large for a float
    value = parsed;
    return true;
}

namespace {

constexpr std::size_t kLongestWide = 24;

// Decimal, or hexadecimal after 0x: a leading zero is no octal mark.
bool parseWide(std::string_view word, long long& value) {
    if (word.empty() || word.size() > kLongestWide) return false;
    std::size_t sign = (word[0] == '-' || word[0] == '+') ? 1 : 0;
    bool hex = word.size() > sign + 2 && word[sign] == '0' &&
               (word[sign + 1] == 'x' || word[sign + 1] == 'X');
    char text[kLongestWide + 1];
    std::memcpy(text, word.data(), word.size());
    text[word.size()] = '\0';
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(text, &end, hex ? 16 : 10);
    if (end != text + word.size() || errno == ERANGE) return false;
    value = parsed;
    return true;
}

}  // namespace

bool parseInt(std::string_view word, int32_t& value) {
    long long wide;
    if (!parseWide(word, wide) || wide < INT32_MIN || wide > INT32_MAX) return false;
    value = static_cast<int32_t>(wide);
    return true;
}

bool parseCount(std::string_view word, int32_t& value) {
    return parseInt(word, value) && value >= 0;
}

namespace {

// Appends the bytes of each word's value; false with a message at the first that does not parse.
template <typename Number>
bool appendNumbers(WordSpan words, bool (*parse)(std::string_view, Number&), const char* complaint,
                   std::vector<unsigned char>& bytes, std::string& error) {
    for (std::string_view word : words) {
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
bool expectCount(WordSpan words, std::size_t count, const char* what, std::string& error) {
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
bool parseText(WordSpan words, std::size_t currentLength, std::vector<unsigned char>& bytes,
               std::string& error) {
    if (!expectCount(words, 1, "text", error)) return false;
    if (words[0].size() > currentLength) {
        error = "a text may not grow: its room is unknown to the host (at most " +
                std::to_string(currentLength) + " characters here)";
        return false;
    }
    appendBytes(bytes, words[0].data(), words[0].size());
    bytes.push_back(0);
    return true;
}

// Kind 4, a colour: four bytes, most significant first, or one 32-bit number.
bool parseColour(WordSpan words, std::vector<unsigned char>& bytes, std::string& error) {
    uint32_t color = 0;
    if (words.size() == 4) {
        for (std::string_view word : words) {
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

bool parseValue(int32_t kind, WordSpan words, std::size_t currentLength,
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

std::string escapeText(std::string_view text, bool backslashes) {
    std::string shown;
    appendEscaped(shown, text.data(), text.size(), backslashes);
    return shown;
}

}  // namespace

std::string escape(std::string_view text) { return escapeText(text, true); }
std::string excerpt(std::string_view text) {
    constexpr std::size_t kLongest = 80;
    if (text.size() <= kLongest) return escape(text);
    return escape(text.substr(0, kLongest)) + "...";
}
std::string escapeControls(std::string_view text) { return escapeText(text, false); }

}  // namespace scene
