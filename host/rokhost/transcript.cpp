// The transcript: lines built in place, held in a buffer of fixed size, written out in
// blocks, and written out once more by the crash path when a plug-in takes the process down.
#include "transcript.h"

#include <cmath>

#include "qvStandin.h"
#include "scene/words.h"

#if defined(_WIN32)
#include <io.h>
#define ROK_WRITE _write
#define ROK_FILENO _fileno
#else
#include <unistd.h>
#define ROK_WRITE write
#define ROK_FILENO fileno
#endif

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

namespace {

// A thousandth of a second, the wait for the other writer; async-signal-safe.
void waitAMoment() {
#if defined(_WIN32)
    Sleep(1);
#else
    const timespec wait = {0, 1000000};
    nanosleep(&wait, nullptr);
#endif
}

// Writes bytes to descriptor, advancing *written after each part that got there; false when a
// write fails. Async-signal-safe.
bool writeAll(int descriptor, const char* bytes, std::size_t count,
              std::atomic<std::size_t>* written) {
    while (count > 0) {
        const std::size_t part = count < (std::size_t{1} << 30) ? count : std::size_t{1} << 30;
        const auto done = ROK_WRITE(descriptor, bytes, static_cast<unsigned>(part));
        if (done <= 0) return false;
        const auto moved = static_cast<std::size_t>(done);
        bytes += moved;
        count -= moved;
        if (written != nullptr) written->fetch_add(moved, std::memory_order_release);
    }
    return true;
}

// Set while this thread writes the transcript out, so that a crash in the write itself does
// not wait for its own thread.
thread_local bool writingHere = false;

}  // namespace

// TranscriptLine

struct TranscriptLine::Sink {
    TranscriptLine& line;
    void put(const char* bytes, std::size_t count) { line.put(bytes, count); }
};

TranscriptLine& TranscriptLine::write(Escaped text) {
    Sink sink{*this};
    scene::escapeInto(sink, text.text, text.length, true);
    return *this;
}

TranscriptLine& TranscriptLine::write(HostWords text) {
    put(text.text, text.length);
    return *this;
}

TranscriptLine& TranscriptLine::write(Hex8 number) {
    const char* digits = "0123456789ABCDEF";
    char text[10] = {'0', 'x'};
    for (int i = 0; i < 8; ++i) text[2 + i] = digits[(number.value >> (28 - 4 * i)) & 15];
    put(text, sizeof text);
    return *this;
}

TranscriptLine& TranscriptLine::write(HexBytes bytes) {
    const char* digits = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.count; ++i) {
        const char text[3] = {' ', digits[bytes.bytes[i] >> 4], digits[bytes.bytes[i] & 15]};
        put(text, sizeof text);
    }
    return *this;
}

TranscriptLine& TranscriptLine::write(ResultCode code) {
    struct Named {
        uint32_t value;
        const char* name;
    };
    // The codes a plug-in built on the framework may answer, and the system's common ones.
    static const Named kNames[] = {
        {0x00000001u, "S_FALSE"},       {0x80004001u, "E_NOTIMPL"},
        {0x80004002u, "E_NOINTERFACE"}, {0x80004003u, "E_POINTER"},
        {0x80004004u, "E_ABORT"},       {0x80004005u, "E_FAIL"},
        {0x8000FFFFu, "E_UNEXPECTED"},  {0x80070005u, "E_ACCESSDENIED"},
        {0x80070006u, "E_HANDLE"},      {0x8007000Eu, "E_OUTOFMEMORY"},
        {0x80070057u, "E_INVALIDARG"},
    };
    const auto bits = static_cast<uint32_t>(code.value);
    if (bits == 0) {
        put("S_OK", 4);
        return *this;
    }
    for (const Named& named : kNames) {
        if (named.value == bits) {
            put(named.name, std::strlen(named.name));
            return *this << " (" << hex8(bits) << ")";
        }
    }
    return *this << hex8(bits) << " (" << code.value << ")";
}

TranscriptLine& TranscriptLine::write(Real number) {
    const double value = number.value;
    // A whole number under a million is what %g prints as its digits alone.
    if (value > -1e6 && value < 1e6) {
        auto whole = static_cast<long long>(value);
        if (static_cast<double>(whole) == value) {
            if (whole == 0 && std::signbit(value))
                put("-0", 2);
            else
                decimal(whole);
            return *this;
        }
    }
    char text[32];
    int length = std::snprintf(text, sizeof text, "%g", value);
    if (length > 0) put(text, static_cast<std::size_t>(length));
    return *this;
}

TranscriptLine& TranscriptLine::write(LightSettings shown) {
    const qvLight& light = shown.light;
    return *this << "at (" << real(light.position[0]) << ", " << real(light.position[1]) << ", "
                 << real(light.position[2]) << ") radius " << real(light.radius) << " height "
                 << real(light.height) << " duration " << light.duration << " fade " << light.fade
                 << " color " << hex8(light.color) << " replicate " << light.replicate;
}

// Transcript

Transcript::Transcript(std::FILE* out, bool quiet)
    : out_(out),
      descriptor_(out != nullptr ? ROK_FILENO(out) : -1),
      quiet_(quiet),
      held_(new char[kCapacity]) {}

Transcript::~Transcript() { flush(); }

bool Transcript::lockForWriting() {
    for (;;) {
        int expected = kFree;
        if (writer_.compare_exchange_strong(expected, kHost, std::memory_order_acquire))
            return true;
        if (expected == kCrash) return false;
        waitAMoment();  // another thread writes: cannot be while one thread runs the scene
    }
}

bool Transcript::writeHeld() {
    const std::size_t length = length_.load(std::memory_order_acquire);
    const std::size_t written = written_.load(std::memory_order_relaxed);
    if (length == written) return true;
    if (descriptor_ < 0) {  // no descriptor (a stream in memory): through stdio, no crash path
        const bool ok =
            std::fwrite(held_.get() + written, 1, length - written, out_) == length - written &&
            std::fflush(out_) == 0;
        written_.store(length, std::memory_order_release);
        return ok;
    }
    // Whatever else went to the stream through stdio goes first, in its place.
    if (std::fflush(out_) != 0) return false;
    return writeAll(descriptor_, held_.get() + written, length - written, &written_);
}

void Transcript::flush() {
    if (length_.load(std::memory_order_relaxed) == 0) return;
    if (out_ == nullptr) {
        written_.store(0, std::memory_order_relaxed);
        length_.store(0, std::memory_order_relaxed);
        return;
    }
    if (!lockForWriting()) {
        // The crash path writes out what is held; this thread waits for the end.
        for (;;) waitAMoment();
    }
    writingHere = true;
    if (!writeHeld()) failed_ = true;  // what could not be written is dropped
    // Emptied while still locked, so that the crash path never sees a block twice.
    written_.store(0, std::memory_order_relaxed);
    length_.store(0, std::memory_order_release);
    writingHere = false;
    writer_.store(kFree, std::memory_order_release);
}

void Transcript::writeOutAfterCrash() {
    if (descriptor_ < 0) return;
    if (!writingHere) {
        for (;;) {  // waits for a write in progress on another thread to end whole
            int expected = kFree;
            if (writer_.compare_exchange_strong(expected, kCrash, std::memory_order_acquire)) break;
            if (expected == kCrash) return;  // written out already
            waitAMoment();
        }
    } else {
        writer_.store(kCrash, std::memory_order_release);
    }
    const std::size_t length = length_.load(std::memory_order_acquire);
    const std::size_t written = written_.load(std::memory_order_acquire);
    if (length > written) writeAll(descriptor_, held_.get() + written, length - written, nullptr);
}

void Transcript::pluginLine(const std::string& path, const std::string& exports) {
    if (quiet_) return;
    // The path is the host's own command line, shown as given.
    line() << "== plug-in '" << hostWords(path) << "': factory CreateObjClass; "
           << hostWords(exports);
}

void Transcript::writeEcho(long number, const std::string& sceneLine) {
    TranscriptLine shown(this, false, "", 0);
    shown << number << "> ";
    TranscriptLine::Sink sink{shown};
    scene::escapeInto(sink, sceneLine.data(), scene::shownLength(sceneLine), false);
}

void Transcript::writeNotes() {
    hold(notes_.data(), notes_.size());
    notes_.clear();
    lineAdded();
}

void Transcript::console(const std::string& text) {
    consolePiece(text.data(), text.size());
    consoleEnd();
}

void Transcript::consolePiece(const char* bytes, std::size_t count) {
    if (count == 0) return;
    hold(bytes, count);
    consoleShown_ = true;
    lineAdded();
}

void Transcript::consoleEnd() {
    if (!consoleShown_) return;
    consoleShown_ = false;
    hold("\n", 1);
    lineAdded();
}
