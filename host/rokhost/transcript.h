// transcript.h: the reference host's one writer of its transcript. Every line the host
// prints goes through a Transcript: the echo of each scene line, the host calls, the notes of
// a command's results, and the final report. Names and texts that came from a plug-in or a
// scene go in only escaped (escaped()), so a transcript line is always one line of printable
// text; the console alone is copied as the plug-in printed it, and the plug-in's path as the
// command line gave it.
// The text is kept and written out in blocks of 64 KiB. While a Transcript lives it owns the
// crash path: a signal that ends the process writes what it held first. One Transcript at a
// time; it owns none of the FILE it writes to.
#ifndef ROK_TRANSCRIPT_H
#define ROK_TRANSCRIPT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

struct qvLight;
class Transcript;

// What a line shows in a form of its own (see the operators of TranscriptLine).
// A name or text from a plug-in or a scene: bytes outside the printable range as \xHH, a
// backslash as \\, a line break as \n.
struct Escaped {
    const char* text;
    std::size_t length;
};
inline Escaped escaped(const char* text) {
    return {text != nullptr ? text : "",
            text != nullptr ? std::char_traits<char>::length(text) : 0};
}
inline Escaped escaped(const std::string& text) { return {text.data(), text.size()}; }
// The host's own text that is no literal (a help line): as it is.
struct HostWords {
    const char* text;
    std::size_t length;
};
inline HostWords hostWords(const std::string& text) { return {text.data(), text.size()}; }
struct Hex8 {  // 0x%08X
    uint32_t value;
};
inline Hex8 hex8(uint32_t value) { return {value}; }
struct HexBytes {  // " %02x" for each byte
    const unsigned char* bytes;
    std::size_t count;
};
inline HexBytes hexBytes(const unsigned char* bytes, std::size_t count) { return {bytes, count}; }
struct Real {  // %g
    double value;
};
inline Real real(double value) { return {value}; }
// A light's settings, as the effect line and the list of kept lights show them:
// "at (X, Y, Z) radius R height H duration D fade F color 0x... replicate N".
struct LightSettings {
    const qvLight& light;
};
inline LightSettings settings(const qvLight& light) { return {light}; }

// One line of the transcript, built in a buffer of its own and handed to the transcript whole
// when it goes out of scope: the same text as printf's %d, %u, 0x%08X and %g would give,
// without parsing a format for every field. A line the transcript does not show (a note
// under --quiet) costs no formatting.
class TranscriptLine {
public:
    TranscriptLine(const TranscriptLine&) = delete;
    TranscriptLine& operator=(const TranscriptLine&) = delete;
    ~TranscriptLine();  // ends the line

    // The host's own words.
    template <std::size_t N>
    TranscriptLine& operator<<(const char (&literal)[N]) {
        if (target_ != nullptr) put(literal, N - 1);
        return *this;
    }
    // A plug-in's or a scene's text is no literal: it goes in through escaped().
    template <std::size_t N>
    TranscriptLine& operator<<(char (&text)[N]) = delete;
    TranscriptLine& operator<<(const std::string& text) = delete;
    // A number, in decimal (every number the host shows fits a long long).
    template <class Number, std::enable_if_t<std::is_integral<Number>::value &&
                                                 !std::is_same<Number, bool>::value &&
                                                 !std::is_same<Number, char>::value,
                                             int> = 0>
    TranscriptLine& operator<<(Number value) {
        if (target_ != nullptr) decimal(static_cast<long long>(value));
        return *this;
    }
    TranscriptLine& operator<<(Escaped text);
    TranscriptLine& operator<<(HostWords text);
    TranscriptLine& operator<<(Hex8 number);
    TranscriptLine& operator<<(HexBytes bytes);
    TranscriptLine& operator<<(Real number);
    TranscriptLine& operator<<(LightSettings light);

private:
    friend class Transcript;
    struct Sink;  // what the escaping writes into
    // Appends to *target (none: the line is not shown); owner, when given, is told after.
    TranscriptLine(std::string* target, Transcript* owner, const char* start, std::size_t length);
    void put(const char* bytes, std::size_t count);
    void decimal(long long value);
    void spill();

    std::string* target_;
    Transcript* owner_;
    char text_[1024];
    std::size_t size_ = 0;
};

class Transcript {
public:
    // Writes to out (not owned). quiet: only the console and the final report are shown.
    Transcript(std::FILE* out, bool quiet);
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;
    ~Transcript();  // writes out what is left

    bool quiet() const { return quiet_; }

    // The lines of the run itself, none of them shown under --quiet.
    // "== plug-in 'PATH': factory CreateObjClass; EXPORTS": the library the host loaded.
    void pluginLine(const std::string& path, const std::string& exports);
    void echo(long number, const std::string& sceneLine) {  // "N> LINE" as the scene wrote it
        if (!quiet_) writeEcho(number, sceneLine);
    }
    TranscriptLine detail() {  // a line of the host's own: a host call, a kept light
        return {quiet_ ? nullptr : &pending_, this, "", 0};
    }
    // A result of the command: "  TEXT", shown after the command's host calls.
    TranscriptLine note() { return {quiet_ ? nullptr : &notes_, nullptr, "  ", 2}; }
    void endCommand() {  // the command's notes, after its host calls
        if (!notes_.empty()) writeNotes();
    }

    // The final report, shown under --quiet too.
    TranscriptLine line() { return {&pending_, this, "", 0}; }
    void console(const std::string& text);  // as the plug-in printed it, then a line break
    // The same in pieces, written out as they come: the line break after the last.
    void consolePiece(const char* bytes, std::size_t count);
    void consoleEnd();

    void flush();  // writes out all that is held

private:
    friend class TranscriptLine;
    void lineAdded();  // written out once more than a block is held
    void writeEcho(long number, const std::string& sceneLine);
    void writeNotes();

    static constexpr std::size_t kBlock = std::size_t{64} * 1024;  // written out past this

    std::FILE* out_;
    bool quiet_;
    std::string pending_;        // not yet written to out_
    std::string notes_;          // the current command's notes, whole lines
    bool consoleShown_ = false;  // some console text since the last consoleEnd
};

// The short pieces of every line, here so that they inline into the code that writes lines.

inline void TranscriptLine::put(const char* bytes, std::size_t count) {
    if (count > sizeof text_ - size_) {
        spill();
        if (count > sizeof text_) {  // a long piece goes in by itself
            target_->append(bytes, count);
            return;
        }
    }
    std::memcpy(text_ + size_, bytes, count);
    size_ += count;
}

inline void TranscriptLine::spill() {
    target_->append(text_, size_);
    size_ = 0;
}

inline void TranscriptLine::decimal(long long value) {
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    char digits[24];
    char* end = digits + sizeof digits;
    char* at = end;
    do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--at = '-';
    put(at, static_cast<std::size_t>(end - at));
}

inline TranscriptLine::TranscriptLine(std::string* target, Transcript* owner, const char* start,
                                      std::size_t length)
    : target_(target), owner_(owner) {
    if (target_ != nullptr) put(start, length);
}

inline TranscriptLine::~TranscriptLine() {
    if (target_ == nullptr) return;
    put("\n", 1);
    spill();
    if (owner_ != nullptr) owner_->lineAdded();
}

inline void Transcript::lineAdded() {
    if (pending_.size() > kBlock) flush();
}

#endif  // ROK_TRANSCRIPT_H
