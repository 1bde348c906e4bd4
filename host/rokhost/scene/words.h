// scene/words.h: the words of the scene language. A scene line is split into words here, a
// value text becomes the bytes of a parameter kind, and names and texts are escaped for
// showing. This unit only reads text and touches no plug-in; the commands are in commands.h.
#ifndef ROK_SCENE_WORDS_H
#define ROK_SCENE_WORDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace scene {

constexpr std::size_t kMaxNameLength = 63;   // class, module, parameter and object names
constexpr std::size_t kMaxPathLength = 255;  // file names

// Splits a line into words: blanks separate them, double quotes keep blanks inside one,
// and \xHH, \\ and \" stand for one byte. False with a message for a broken line.
bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& error);
// The same, with the first word into head and the others into words. The strings already in
// words are written over in place, so that a caller who keeps the vector from line to line
// allocates nothing for words that fit where earlier ones were.
bool splitHeadAndWords(const std::string& line, std::string& head, std::vector<std::string>& words,
                       std::string& error);
// The length of the line as a transcript shows it: without its trailing CRs and blanks.
std::size_t shownLength(const std::string& line);

// The bytes that a value of the given parameter kind takes, from its words. currentLength
// is the length of the bound text, for kind 1 (a string may not grow: its room is unknown).
bool parseValue(int32_t kind, const std::vector<std::string>& words, std::size_t currentLength,
                std::vector<unsigned char>& bytes, std::string& error);

// Whether parseValue can read a value of the kind: 1 to 12.
bool settableFromText(int32_t kind);

bool parseFloat(const std::string& word, float& value);
bool parseInt(const std::string& word, int32_t& value);
bool parseCount(const std::string& word, int32_t& value);  // 0 and above

// Bytes outside the printable range as \xHH, for showing names and texts.
std::string escape(const std::string& text);
// The same, cut to 80 characters with "..." when longer: for quoting input in a message.
std::string excerpt(const std::string& text);
// The same, but backslashes stay as they are: for showing a scene line as written.
std::string escapeControls(const std::string& text);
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
