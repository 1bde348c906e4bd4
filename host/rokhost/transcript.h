// transcript.h: the reference host's one writer of its transcript. Every line the host
// prints goes through a Transcript: the load line, the echo of each scene line, the host
// calls, the notes of a command's results, and the final report. Names and texts that came
// from a plug-in or a scene go in only escaped (escaped()), so a transcript line is always one
// line of printable text; the console alone is copied as the plug-in printed it, and the
// plug-in's path as the command line gave it.
// The text is held in a buffer of fixed size and written out in blocks of 64 KiB, straight to
// the file's descriptor. How much is held and how much is written are atomics, so that the
// crash path (crash.h) can write out what is held and not yet written, once, from a signal
// handler on any thread. It owns none of the FILE it writes to.
#ifndef ROK_TRANSCRIPT_H
#define ROK_TRANSCRIPT_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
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
// A result code of the interface's rokLong operations: by name where it has one
// ("S_OK", "E_FAIL (0x80004005)"), else "0x%08X (%d)".
struct ResultCode {
    int32_t value;
};
inline ResultCode resultCode(int32_t value) { return {value}; }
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
        if (owner_ != nullptr) put(literal, N - 1);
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
        if (owner_ != nullptr) decimal(static_cast<long long>(value));
        return *this;
    }
    // The rest, written out of line only when the line is shown.
    TranscriptLine& operator<<(Escaped text) { return owner_ != nullptr ? write(text) : *this; }
    TranscriptLine& operator<<(HostWords text) { return owner_ != nullptr ? write(text) : *this; }
    TranscriptLine& operator<<(Hex8 number) { return owner_ != nullptr ? write(number) : *this; }
    TranscriptLine& operator<<(HexBytes bytes) { return owner_ != nullptr ? write(bytes) : *this; }
    TranscriptLine& operator<<(ResultCode code) { return owner_ != nullptr ? write(code) : *this; }
    TranscriptLine& operator<<(Real number) { return owner_ != nullptr ? write(number) : *this; }
    TranscriptLine& operator<<(LightSettings light) {
        return owner_ != nullptr ? write(light) : *this;
    }

private:
    friend class Transcript;
    struct Sink;  // what the escaping writes into
    // A line of owner's (none: the line is not shown): held, or kept among the notes.
    TranscriptLine(Transcript* owner, bool note, const char* start, std::size_t length);
    void put(const char* bytes, std::size_t count);
    void decimal(long long value);
    TranscriptLine& write(Escaped text);
    TranscriptLine& write(HostWords text);
    TranscriptLine& write(Hex8 number);
    TranscriptLine& write(HexBytes bytes);
    TranscriptLine& write(ResultCode code);
    TranscriptLine& write(Real number);
    TranscriptLine& write(LightSettings light);
    void spill();
    void append(const char* bytes, std::size_t count);

    Transcript* owner_;
    bool note_;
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
        return {quiet_ ? nullptr : this, false, "", 0};
    }
    // A result of the command: "  TEXT", shown after the command's host calls.
    TranscriptLine note() { return {quiet_ ? nullptr : this, true, "  ", 2}; }
    void endCommand() {  // the command's notes, after its host calls
        if (!notes_.empty()) writeNotes();
    }

    // The final report, shown under --quiet too.
    TranscriptLine line() { return {this, false, "", 0}; }
    void console(const std::string& text);  // as the plug-in printed it, then a line break
    // The same in pieces, written out as they come: the line break after the last.
    void consolePiece(const char* bytes, std::size_t count);
    void consoleEnd();

    void flush();  // writes out all that is held
    // Whether a write to the file failed (a full disk, /dev/full): no clean run.
    bool writeFailed() const { return failed_; }

    // For the crash path only: writes out what is held and was not yet written, straight to the
    // descriptor, once; async-signal-safe. A write in progress on another thread is waited for
    // and left whole; after this the transcript writes nothing more.
    void writeOutAfterCrash();

private:
    friend class TranscriptLine;
    void hold(const char* bytes, std::size_t count);  // appended to held_, written out when full
    void lineAdded();                                 // written out once more than a block is held
    void writeEcho(long number, const std::string& sceneLine);
    void writeNotes();
    bool lockForWriting();  // false: the crash path holds the transcript
    bool writeHeld();       // held_[written_, length_) to the file; false on a failed write

    static constexpr std::size_t kBlock = std::size_t{64} * 1024;  // written out past this
    static constexpr std::size_t kCapacity = 2 * kBlock;           // never more is held

    enum Writer : int { kFree, kHost, kCrash };

    std::FILE* out_;
    int descriptor_;  // out_'s, or -1 when it has none (it is written through stdio then)
    bool quiet_;
    bool failed_ = false;
    std::unique_ptr<char[]> held_;         // kCapacity bytes, never moved while the run lasts
    std::atomic<std::size_t> length_{0};   // bytes of held_ that are complete
    std::atomic<std::size_t> written_{0};  // of those, bytes that reached the file
    std::atomic<int> writer_{kFree};       // who writes held_ out now
    std::string notes_;                    // the current command's notes, whole lines
    bool consoleShown_ = false;            // some console text since the last consoleEnd
};

// The short pieces of every line, here so that they inline into the code that writes lines.

inline void TranscriptLine::put(const char* bytes, std::size_t count) {
    if (count > sizeof text_ - size_) {
        spill();
        if (count > sizeof text_) {  // a long piece goes in by itself
            append(bytes, count);
            return;
        }
    }
    std::memcpy(text_ + size_, bytes, count);
    size_ += count;
}

inline void TranscriptLine::spill() {
    append(text_, size_);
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

inline TranscriptLine::TranscriptLine(Transcript* owner, bool note, const char* start,
                                      std::size_t length)
    : owner_(owner), note_(note) {
    if (owner_ != nullptr) put(start, length);
}

inline TranscriptLine::~TranscriptLine() {
    if (owner_ == nullptr) return;
    put("\n", 1);
    spill();
    if (!note_) owner_->lineAdded();
}

inline void TranscriptLine::append(const char* bytes, std::size_t count) {
    if (note_)
        owner_->notes_.append(bytes, count);
    else
        owner_->hold(bytes, count);
}

inline void Transcript::hold(const char* bytes, std::size_t count) {
    while (count > 0) {
        std::size_t length = length_.load(std::memory_order_relaxed);
        if (length == kCapacity) {
            flush();
            length = length_.load(std::memory_order_relaxed);
        }
        const std::size_t part = count < kCapacity - length ? count : kCapacity - length;
        std::memcpy(held_.get() + length, bytes, part);
        // Committed after the copy: the crash path never sees bytes still being copied.
        length_.store(length + part, std::memory_order_release);
        bytes += part;
        count -= part;
    }
}

inline void Transcript::lineAdded() {
    if (length_.load(std::memory_order_relaxed) > kBlock) flush();
}

#endif  // ROK_TRANSCRIPT_H
