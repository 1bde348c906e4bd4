// The progress notes of a test's child and the process state it compares around each call.
#include "watch.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#if defined(_WIN32)
#include <direct.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "engine/plugin_abi.h"

#if !defined(_WIN32)
// Leaves a trail of which hook a child was calling and reports process state that a call changed.
// Run settings pass from parent to child through environment variables, read once on first use. A
// Watch rewrites its note before a call, then compares a ProcessState taken on either side of it;
// readProgress later turns the note back into fields. Two paths cover tests without a Watch:
// observeCall does the same comparison from the engine's observer, and writeCrashNote fills a
// progress file that is still empty. armCrashNote must run before the crash note can be written,
// and the settings must be in place before either.
extern char** environ;
#endif

namespace validator {

namespace {

const char kSeedVariable[] = "ROK_VALIDATE_SEED";
const char kCaseVariable[] = "ROK_VALIDATE_CASE";
const char kProgressVariable[] = "ROK_VALIDATE_PROGRESS";

void exportVariable(const char* name, const std::string& value) {
#if defined(_WIN32)
    std::string assignment = std::string(name) + "=" + value;
    // _putenv keeps the text it is given: it must outlive the process's use of the variable.
    char* kept = static_cast<char*>(std::malloc(assignment.size() + 1));
    if (kept == nullptr) return;
    std::memcpy(kept, assignment.c_str(), assignment.size() + 1);
    _putenv(kept);
#else
    setenv(name, value.c_str(), 1);
#endif
}

// An absent variable leaves the struct's own default, so a process started without a runner gets
// seed 1, all cases and no notes. Text without digits reads as 0.
RunSettings fromEnvironment() {
    RunSettings settings;
    if (const char* seed = std::getenv(kSeedVariable))
        settings.seed = static_cast<uint32_t>(std::strtoul(seed, nullptr, 10));
    if (const char* only = std::getenv(kCaseVariable))
        settings.onlyCase = std::strtol(only, nullptr, 10);
    if (const char* progress = std::getenv(kProgressVariable)) settings.progress = progress;
    return settings;
}

// Built on the first call and then kept for the life of the process, so a later change to the
// environment is not seen here. References handed out by runSettings stay valid and show what
// setRunSettings stores.
RunSettings& settingsHeld() {
    static RunSettings settings = fromEnvironment();
    return settings;
}

// FNV-1a over the bytes; the unsigned product wraps at 64 bits by design. The cast keeps bytes
// from 0x80 up from being sign-extended into the high bits.
uint64_t hashText(uint64_t hash, const char* text) {
    for (; *text != '\0'; ++text)
        hash = (hash ^ static_cast<unsigned char>(*text)) * 1099511628211u;
    // Without it "AB" then "C" would hash the same as "A" then "BC".
    return (hash ^ 0xFFu) * 1099511628211u;  // a mark between the variables
}

uint64_t environmentHash() {
    uint64_t hash = 14695981039346656037u;
#if defined(_WIN32)
    // The process's own block: what SetEnvironmentVariable changes as well as _putenv.
    char* block = GetEnvironmentStringsA();
    if (block == nullptr) return 0;
    // Entries lie end to end, each with its own zero byte, and an empty entry ends the block.
    for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1)
        hash = hashText(hash, entry);
    FreeEnvironmentStringsA(block);
#else
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        hash = hashText(hash, *entry);
#endif
    return hash;
}

std::string workingDirectory() {
    char path[4096];
#if defined(_WIN32)
    // A failure gives the same text before and after a call, so two failures do not count as a
    // change.
    if (_getcwd(path, sizeof path) == nullptr) return "?";
#else
    if (getcwd(path, sizeof path) == nullptr) return "?";
#endif
    return path;
}

#if !defined(_WIN32)
// Kept in the same order as kSignalNames: captureState stores handlers by position here, and
// stateChange names them by that position.
const int kSignals[] = {SIGHUP, SIGINT,  SIGQUIT, SIGILL,  SIGABRT, SIGFPE,  SIGSEGV,
                        SIGBUS, SIGPIPE, SIGALRM, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2};
const char* const kSignalNames[] = {"SIGHUP",  "SIGINT",  "SIGQUIT", "SIGILL",  "SIGABRT",
                                    "SIGFPE",  "SIGSEGV", "SIGBUS",  "SIGPIPE", "SIGALRM",
                                    "SIGTERM", "SIGCHLD", "SIGUSR1", "SIGUSR2"};

uintptr_t handlerOf(int signal) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    // A null new action makes this a query that leaves the handler installed.
    if (sigaction(signal, nullptr, &action) != 0) return 0;
    // The flag tells which of the two handler fields is in use; they may share storage, so only
    // that one is read.
    if ((action.sa_flags & SA_SIGINFO) != 0)
        return reinterpret_cast<uintptr_t>(action.sa_sigaction);
    return reinterpret_cast<uintptr_t>(action.sa_handler);
}
#endif

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string octal(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%03o", value);
    return text;
}

// The bits of MXCSR that say how to compute; the low six are flags that any arithmetic sets.
constexpr unsigned kMxcsrControl = 0xFFC0u;

std::string changed(const std::string& what, const std::string& was, const std::string& now) {
    return what + " (" + was + ", now " + now + ")";
}

}  // namespace

const RunSettings& runSettings() { return settingsHeld(); }

void setRunSettings(const RunSettings& settings) {
    // The held copy serves this process, the exports serve children started afterwards. An empty
    // progress path reads back as no notes.
    settingsHeld() = settings;
    exportVariable(kSeedVariable, std::to_string(settings.seed));
    exportVariable(kCaseVariable, std::to_string(settings.onlyCase));
    exportVariable(kProgressVariable, settings.progress);
}

ProcessState captureState(bool full) {
    ProcessState state;
    state.full = full;
#if defined(__i386__) || defined(__x86_64__)
    unsigned short control = 0;
    unsigned int mxcsr = 0;
    __asm__ __volatile__("fnstcw %0" : "=m"(control));
    __asm__ __volatile__("stmxcsr %0" : "=m"(mxcsr));
    state.fpuControl = control;
    // Ordinary arithmetic in a plug-in must not look like a change: 0x1F80 with the inexact flag
    // raised is 0x1FA0, and both mask to 0x1F80.
    state.mxcsr = mxcsr & kMxcsrControl;
#endif
    if (!full) return state;
    // A null locale asks for the current one without setting it. The text belongs to the C library
    // and a later call may overwrite it, hence the copy.
    const char* locale = std::setlocale(LC_ALL, nullptr);
    state.locale = locale != nullptr ? locale : "";
    state.directory = workingDirectory();
    state.environment = environmentHash();
#if !defined(_WIN32)
    // The mask can only be read by setting another, so the second call puts the real one back at
    // once.
    mode_t mask = umask(022);
    umask(mask);
    state.umaskBits = static_cast<unsigned>(mask);
    for (int signal : kSignals) state.handlers.push_back(handlerOf(signal));
#endif
    return state;
}

std::string stateChange(const ProcessState& before, const ProcessState& after) {
    std::string what;
    auto add = [&what](const std::string& change) { what += (what.empty() ? "" : "; ") + change; };
    if (before.fpuControl != after.fpuControl)
        add(changed("the x87 control word", hex(before.fpuControl, 4), hex(after.fpuControl, 4)));
    if (before.mxcsr != after.mxcsr)
        add(changed("the MXCSR control bits", hex(before.mxcsr, 4), hex(after.mxcsr, 4)));
    // A light capture leaves the remaining fields at their defaults; comparing those with a full
    // one would report changes that never happened.
    if (!before.full || !after.full) return what;
    if (before.locale != after.locale)
        add(changed("the C locale", "'" + before.locale + "'", "'" + after.locale + "'"));
    if (before.directory != after.directory)
        add(changed("the working directory", "'" + before.directory + "'",
                    "'" + after.directory + "'"));
    if (before.umaskBits != after.umaskBits)
        add(changed("the umask", octal(before.umaskBits), octal(after.umaskBits)));
#if !defined(_WIN32)
    for (std::size_t i = 0; i < before.handlers.size() && i < after.handlers.size(); ++i)
        if (before.handlers[i] != after.handlers[i])
            add(std::string("the handler of ") + kSignalNames[i]);
#endif
    // Only a hash is held, so the variable that changed cannot be named.
    if (before.environment != after.environment) add("the environment");
    return what;
}

void restoreFloatControl(const ProcessState& state) {
#if defined(__i386__) || defined(__x86_64__)
    unsigned short control = static_cast<unsigned short>(state.fpuControl);
    unsigned int mxcsr = 0;
    __asm__ __volatile__("stmxcsr %0" : "=m"(mxcsr));
    // Only the control bits go back; the flags raised since then stay. With 0x1F80 saved and
    // 0x9FA0 now, 0x0020 is kept and 0x1FA0 is loaded.
    mxcsr = (mxcsr & ~kMxcsrControl) | state.mxcsr;
    __asm__ __volatile__("fldcw %0" : : "m"(control));
    __asm__ __volatile__("ldmxcsr %0" : : "m"(mxcsr));
#else
    (void)state;
#endif
}

Progress readProgress(const std::string& path) {
    Progress progress;
    if (path.empty()) return progress;
    // A file that is missing or empty yields empty text and so a default Progress, whose any() is
    // false.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream whole;
    whole << in.rdbuf();
    std::string text = whole.str();
    text = text.substr(0, text.find('\0'));  // what follows the end is an older, longer note
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::string rest = line.size() > 2 ? line.substr(2) : "";
        if (line.compare(0, 2, "T ") == 0) progress.test = rest;
        if (line.compare(0, 2, "K ") == 0)
            progress.caseIndex = std::strtol(rest.c_str(), nullptr, 10);
        if (line.compare(0, 2, "H ") == 0) progress.hook = rest;
        if (line.compare(0, 2, "V ") == 0) progress.values = rest;
        if (line.compare(0, 2, "S ") == 0) progress.scene.push_back(rest);
        if (line.compare(0, 2, "A ") == 0) progress.autosave.push_back(rest);
    }
    return progress;
}

void clearProgress(const std::string& path) {
    if (path.empty()) return;
    // Opening for writing cuts the file to nothing or creates it. writeCrashNote relies on both:
    // it opens only an existing file and writes only into an empty one.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file != nullptr) std::fclose(file);
}

namespace {

// The crash note's file and its head, made before the test so that writing it needs no memory.
char crashNotePath[4096] = "";
char crashNoteHead[320] = "";

// Cuts text to fit and ends it with a zero byte; size must be at least 1. Ten characters into a
// room of 8 keep the first 7.
void copyEnded(char* target, std::size_t size, const std::string& text) {
    std::size_t length = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

}  // namespace

void armCrashNote(const std::string& test) {
    const std::string& path = runSettings().progress;
    // A path too long is dropped whole, since a cut one could name a different file; the empty
    // path turns the crash note off.
    copyEnded(crashNotePath, sizeof crashNotePath, path.size() < sizeof crashNotePath ? path : "");
    copyEnded(crashNoteHead, sizeof crashNoteHead, "T " + test + "\nK 0\nV \nH ");
}

void writeCrashNote() {
    const char* hook = engine::callingHook.load();
    if (hook == nullptr || crashNotePath[0] == '\0') return;
    const char tail[] = "\n";  // with the zero byte that ends a note
#if defined(_WIN32)
    HANDLE file = CreateFileA(crashNotePath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    if (GetFileSize(file, nullptr) == 0) {  // the test noted nothing of its own
        WriteFile(file, crashNoteHead, static_cast<DWORD>(std::strlen(crashNoteHead)), &written,
                  nullptr);
        WriteFile(file, hook, static_cast<DWORD>(std::strlen(hook)), &written, nullptr);
        WriteFile(file, tail, sizeof tail, &written, nullptr);
    }
    CloseHandle(file);
#else
    int file = open(crashNotePath, O_WRONLY | O_CLOEXEC);
    if (file < 0) return;
    // The offset of the end is the file's size. The head finishes with "H ", so the hook's name
    // completes that line and readProgress can parse the result like any other note.
    if (lseek(file, 0, SEEK_END) == 0) {  // the test noted nothing of its own
        (void)!write(file, crashNoteHead, std::strlen(crashNoteHead));
        (void)!write(file, hook, std::strlen(hook));
        (void)!write(file, tail, sizeof tail);
    }
    close(file);
#endif
}

namespace {

struct CallWatch {
    int depth = 0;                      // calls in progress: only the outermost is compared
    ProcessState before;                // at the outermost call's start
    // Keys compare by address, not by text, so a hook is counted as one only while its name comes
    // from the same literal.
    std::map<const char*, long> calls;  // calls made, by hook name (the names are literals)
    std::string finding;                // the first change left behind
};
CallWatch* callWatch = nullptr;

void observeCall(const char* name, bool entering) {
    CallWatch& watch = *callWatch;
    if (entering) {
        // A call nested in another only raises the depth; it is neither counted nor captured, and
        // its changes fall to the outermost hook.
        if (watch.depth++ != 0) return;
        long made = ++watch.calls[name];
        // Full for a hook's calls 1 to 8, then 1024, 2048 and so on; light for those between.
        watch.before = captureState(made <= 8 || made % 1024 == 0);
        return;
    }
    // The depth drops first, whatever the rest of the test decides, so entries and exits stay
    // paired even after a finding has ended the comparing.
    if (--watch.depth != 0 || !watch.finding.empty()) return;
    std::string change = stateChange(watch.before, captureState(watch.before.full));
    if (!change.empty()) watch.finding = std::string(name) + " left " + change + " changed";
}

}  // namespace

void startCallWatch() {
    delete callWatch;
    callWatch = new CallWatch;
    // Set last, because observeCall uses callWatch without checking it; stopCallWatch removes the
    // observer before it deletes the object for the same reason.
    engine::hookObserver = observeCall;
}

std::string stopCallWatch() {
    engine::hookObserver = nullptr;
    std::string finding = callWatch != nullptr ? callWatch->finding : "";
    delete callWatch;
    callWatch = nullptr;
    return finding;
}

Watch::Watch(const std::string& test) : test_(test) {
    const std::string& path = runSettings().progress;
    // Without a file, note does nothing, yet the state checks around each call still run.
    if (!path.empty()) file_ = std::fopen(path.c_str(), "wb");
}

Watch::~Watch() {
    if (file_ != nullptr) std::fclose(file_);
}

// finding_ is left alone, so the first change outlives the case that caused it.
void Watch::beginCase(long index) {
    dirty_ = true;
    case_ = index;
    values_.clear();
    scene_.clear();
    autosave_.clear();
}

void Watch::setValues(const std::string& values, const std::vector<std::string>& autosave) {
    dirty_ = true;
    values_ = values;
    autosave_ = autosave;
}

void Watch::note(const char* hook, const std::string& line) {
    if (file_ == nullptr) return;
    // One note at the head of the file, ended by a zero byte: a write and no truncation. What
    // stays for the case is made once; only the hook and its scene line change between calls.
    if (dirty_) {
        head_ = "T " + test_ + "\nK " + std::to_string(case_) + "\nV " + values_ + "\n";
        for (const std::string& kept : autosave_) head_ += "A " + kept + "\n";
        for (const std::string& kept : scene_) head_ += "S " + kept + "\n";
        dirty_ = false;
    }
    // The line of the call about to run goes in the tail, so a crash in it still leaves a scene
    // that includes it.
    std::string tail = "H " + std::string(hook) + "\n";
    if (!line.empty()) tail += "S " + line + "\n";
    tail += '\0';
    // Each note starts at byte 0. If a 60-byte note is followed by one of 45, its zero byte
    // included, the last 15 old bytes remain and readProgress stops before them.
    std::rewind(file_);
    std::fwrite(head_.data(), 1, head_.size(), file_);
    std::fwrite(tail.data(), 1, tail.size(), file_);
    // Moves the note from this process's buffer to the system before the call begins; a crash
    // would lose what was still buffered.
    std::fflush(file_);
}

bool Watch::check(const char* hook, const std::string& line, const ProcessState& before,
                  bool full) {
    // Kept only now, after the call, so that the next note's head carries it; adding it earlier
    // would put it in this call's note twice.
    if (!line.empty() && line.compare(0, 6, "spawn ") != 0) {
        scene_.push_back(line);
        dirty_ = true;
    }
    ProcessState after = captureState(full);
    std::string change = stateChange(before, after);
    if (change.empty()) return true;
    // Other changes stay in place and become part of the next call's "before", so a later hook is
    // not blamed for them.
    restoreFloatControl(before);
    if (finding_.empty()) finding_ = std::string(hook) + " left " + change + " changed";
    return false;
}

}  // namespace validator
