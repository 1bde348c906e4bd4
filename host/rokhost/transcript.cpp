// The transcript: lines built in place, held in blocks, written out, and written once more by
// the crash path when a plug-in takes the process down.
#include "transcript.h"

#include <cmath>
#include <csignal>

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

namespace {

// The transcript not yet written, for the crash handler: a plug-in that crashes must not take
// what the host printed before with it. One transcript at a time owns it.
const std::string* crashPending = nullptr;
int crashDescriptor = -1;
const int kCrashSignals[] = {SIGSEGV, SIGILL, SIGFPE, SIGABRT
#if defined(SIGBUS)
                             ,
                             SIGBUS
#endif
};

extern "C" void writeTranscriptAndDie(int signal) {
    if (crashPending != nullptr && crashDescriptor >= 0) {
        const char* data = crashPending->data();
        std::size_t left = crashPending->size();
        while (left > 0) {
            auto written = ROK_WRITE(crashDescriptor, data, static_cast<unsigned>(left));
            if (written <= 0) break;
            data += written;
            left -= static_cast<std::size_t>(written);
        }
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

// TranscriptLine

struct TranscriptLine::Sink {
    TranscriptLine& line;
    void put(const char* bytes, std::size_t count) { line.put(bytes, count); }
};

TranscriptLine& TranscriptLine::operator<<(Escaped text) {
    if (target_ == nullptr) return *this;
    Sink sink{*this};
    scene::escapeInto(sink, text.text, text.length, true);
    return *this;
}

TranscriptLine& TranscriptLine::operator<<(HostWords text) {
    if (target_ != nullptr) put(text.text, text.length);
    return *this;
}

TranscriptLine& TranscriptLine::operator<<(Hex8 number) {
    if (target_ == nullptr) return *this;
    const char* digits = "0123456789ABCDEF";
    char text[10] = {'0', 'x'};
    for (int i = 0; i < 8; ++i) text[2 + i] = digits[(number.value >> (28 - 4 * i)) & 15];
    put(text, sizeof text);
    return *this;
}

TranscriptLine& TranscriptLine::operator<<(HexBytes bytes) {
    if (target_ == nullptr) return *this;
    const char* digits = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.count; ++i) {
        const char text[3] = {' ', digits[bytes.bytes[i] >> 4], digits[bytes.bytes[i] & 15]};
        put(text, sizeof text);
    }
    return *this;
}

TranscriptLine& TranscriptLine::operator<<(Real number) {
    if (target_ == nullptr) return *this;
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

TranscriptLine& TranscriptLine::operator<<(LightSettings shown) {
    const qvLight& light = shown.light;
    return *this << "at (" << real(light.position[0]) << ", " << real(light.position[1]) << ", "
                 << real(light.position[2]) << ") radius " << real(light.radius) << " height "
                 << real(light.height) << " duration " << light.duration << " fade " << light.fade
                 << " color " << hex8(light.color) << " replicate " << light.replicate;
}

// Transcript

Transcript::Transcript(std::FILE* out, bool quiet) : out_(out), quiet_(quiet) {
    pending_.reserve(kBlock + 4096);
    crashPending = &pending_;
    crashDescriptor = out != nullptr ? ROK_FILENO(out) : -1;
    for (int signal : kCrashSignals) std::signal(signal, writeTranscriptAndDie);
}

Transcript::~Transcript() {
    flush();
    for (int signal : kCrashSignals) std::signal(signal, SIG_DFL);
    crashPending = nullptr;
    crashDescriptor = -1;
}

void Transcript::flush() {
    if (pending_.empty()) return;
    if (out_ != nullptr) {
        std::fwrite(pending_.data(), 1, pending_.size(), out_);
        std::fflush(out_);
    }
    pending_.clear();
}

void Transcript::pluginLine(const std::string& path, const std::string& exports) {
    if (quiet_) return;
    // The path is the host's own command line, shown as given.
    line() << "== plug-in '" << hostWords(path) << "': factory CreateObjClass; "
           << hostWords(exports);
}

void Transcript::writeEcho(long number, const std::string& sceneLine) {
    TranscriptLine shown(&pending_, this, "", 0);
    shown << number << "> ";
    TranscriptLine::Sink sink{shown};
    scene::escapeInto(sink, sceneLine.data(), scene::shownLength(sceneLine), false);
}

void Transcript::writeNotes() {
    pending_.append(notes_);
    notes_.clear();
    lineAdded();
}

void Transcript::console(const std::string& text) {
    consolePiece(text.data(), text.size());
    consoleEnd();
}

void Transcript::consolePiece(const char* bytes, std::size_t count) {
    if (count == 0) return;
    pending_.append(bytes, count);
    consoleShown_ = true;
    lineAdded();
}

void Transcript::consoleEnd() {
    if (!consoleShown_) return;
    consoleShown_ = false;
    pending_.append("\n", 1);
    lineAdded();
}
