// scene/words.h: the words of the scene language. A scene line is split into words here, a
// value text becomes the bytes of a parameter kind, and names and texts are escaped for
// showing. This unit only reads text and touches no plug-in; the commands are in commands.h.
// Words are views: of the line's own bytes where a word is written plainly, or of one buffer
// of the caller's where it had to be unescaped. This unit never keeps a word.
#ifndef ROK_SCENE_WORDS_H
#define ROK_SCENE_WORDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace scene {

constexpr std::size_t kMaxNameLength = 63;   // class, module, parameter and object names
constexpr std::size_t kMaxPathLength = 255;  // file names

// A run of words held elsewhere, not owned: what a value or a command's arguments read.
class WordSpan {
public:
    WordSpan() = default;
    WordSpan(const std::string_view* first, std::size_t count) : first_(first), count_(count) {}
    WordSpan(const std::vector<std::string_view>& words)  // NOLINT(google-explicit-constructor)
        : first_(words.data()), count_(words.size()) {}
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const std::string_view& operator[](std::size_t i) const { return first_[i]; }
    const std::string_view* begin() const { return first_; }
    const std::string_view* end() const { return first_ + count_; }
    // The words from the index on (none when it is past the end).
    WordSpan from(std::size_t index) const {
        return index < count_ ? WordSpan(first_ + index, count_ - index) : WordSpan();
    }

private:
    const std::string_view* first_ = nullptr;
    std::size_t count_ = 0;
};

// The words of one line and the buffer that holds those that had to be unescaped. Kept from
// line to line, neither gives its room back, so that a split allocates nothing once they have
// grown to the lines they see. The words stay valid until the next split into the same
// LineWords, and only as long as the line's bytes.
struct LineWords {
    std::vector<std::string_view> words;
    std::string decoded;
};

// Splits a line into words: blanks separate them, double quotes keep blanks inside one,
// and \xHH, \\ and \" stand for one byte. False with a message for a broken line.
bool splitWords(std::string_view line, LineWords& out, std::string& error);
// The length of the line as a transcript shows it: without its trailing CRs and blanks.
std::size_t shownLength(std::string_view line);

// The bytes that a value of the given parameter kind takes, from its words. currentLength
// is the length of the bound text, for kind 1 (a string may not grow: its room is unknown).
bool parseValue(int32_t kind, WordSpan words, std::size_t currentLength,
                std::vector<unsigned char>& bytes, std::string& error);

// Whether parseValue can read a value of the kind: 1 to 12.
bool settableFromText(int32_t kind);

// A whole number of up to seven digits is a float exactly: that most common case is read here,
// inline, and any other word by the C parser (parseFloatText).
bool parseFloatText(std::string_view word, float& value);
inline bool parseFloat(std::string_view word, float& value) {
    const std::size_t sign = !word.empty() && word[0] == '-' ? 1 : 0;
    const std::size_t size = word.size();
    if (size <= sign || size - sign > 7) return parseFloatText(word, value);
    int32_t whole = 0;
    for (std::size_t i = sign; i < size; ++i) {
        const auto digit = static_cast<unsigned char>(word[i] - '0');
        if (digit > 9) return parseFloatText(word, value);
        whole = whole * 10 + digit;
    }
    value = sign != 0 ? -static_cast<float>(whole) : static_cast<float>(whole);
    return true;
}
bool parseInt(std::string_view word, int32_t& value);
bool parseCount(std::string_view word, int32_t& value);  // 0 and above

// Bytes outside the printable range as \xHH, for showing names and texts.
std::string escape(std::string_view text);
// The same, cut to 80 characters with "..." when longer: for quoting input in a message.
std::string excerpt(std::string_view text);
// The same, but backslashes stay as they are: for showing a scene line as written.
std::string escapeControls(std::string_view text);
// Appends the bytes as escape() (backslashes true) or escapeControls() shows them.
void appendEscaped(std::string& out, const char* data, std::size_t size, bool backslashes);
// The same into any sink with put(const char*, std::size_t): plain runs go in at once.
template <class Sink>
void escapeInto(Sink& sink, const char* data, std::size_t size, bool backslashes) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < size; ++i) {
        auto c = static_cast<unsigned char>(data[i]);
        if (c >= 0x20 && c < 0x7F && !(c == '\\' && backslashes)) continue;
        sink.put(data + start, i - start);
        start = i + 1;
        if (c == '\n') {
            sink.put("\\n", 2);
        } else if (c == '\\') {
            sink.put("\\\\", 2);
        } else {
            const char* digits = "0123456789ABCDEF";
            const char code[4] = {'\\', 'x', digits[c >> 4], digits[c & 15]};
            sink.put(code, sizeof code);
        }
    }
    sink.put(data + start, size - start);
}

}  // namespace scene

#endif  // ROK_SCENE_WORDS_H
