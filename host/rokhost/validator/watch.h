// watch.h: what a test's child notes while it drives the plug-in, and what the runner reads
// back after it. Before each call into the plug-in the child writes the test, the case, the hook
// and the values it set into a small progress file that the runner names, so that a crash or a
// hang can be blamed on that hook and the case run again; around each call it compares the
// state of the process that a plug-in must give back (the x87 control word, MXCSR, the C
// locale, the working directory, the umask, the signal handlers, the environment) and keeps
// the first change left behind. A Watch owns its progress file; it owns nothing of the
// plug-in's and never restores what the plug-in changed beyond the floating-point control.
#ifndef ROK_VALIDATOR_WATCH_H
#define ROK_VALIDATOR_WATCH_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace validator {

// What the runner asked of the whole run, read by the tests that draw random values or are
// made of numbered cases. Set in the parent; a child reads it from its environment.
struct RunSettings {
    uint32_t seed = 1;     // the seed of every random value a test draws
    long onlyCase = 0;     // the one case to run; 0: every case
    std::string progress;  // the progress file; empty: no notes
};
const RunSettings& runSettings();
// Sets them for this process and the children it starts.
void setRunSettings(const RunSettings& settings);

// The state of the process that a plug-in must give back as it found it. `full` false: the
// floating-point control registers only, a few instructions; true: everything, a few system
// calls (used around every call but the bulk of a spawn storm).
struct ProcessState {
    bool full = false;
    unsigned fpuControl = 0, mxcsr = 0;  // 0 where the machine has no x87 unit
    std::string locale, directory;
    unsigned umaskBits = 0;           // POSIX only
    std::vector<uintptr_t> handlers;  // the handlers of the common signals, POSIX only
    uint64_t environment = 0;         // a hash of every variable and its value
};
ProcessState captureState(bool full);
// Empty when `after` is `before`; else what changed, e.g. "the x87 control word (0x037F,
// now 0x007F)". Only what both captured is compared.
std::string stateChange(const ProcessState& before, const ProcessState& after);
// Puts the floating-point control registers back, so that the rest of a test is not thrown.
void restoreFloatControl(const ProcessState& state);

// What a child was doing at its last note.
struct Progress {
    std::string test, hook, values;
    long caseIndex = 0;                 // 0: a test without numbered cases
    std::vector<std::string> scene;     // scene lines that set the values and make the calls
    std::vector<std::string> autosave;  // "NAME = TEXT" lines of the values set
    bool any() const { return !test.empty(); }
};
Progress readProgress(const std::string& path);
// Empties the progress file before a test.
void clearProgress(const std::string& path);

// A child's last note after a crash in a test that noted nothing itself: the test and the hook
// that was running (the engine's note of the call in progress), so that the reason names the
// hook in every test. armCrashNote readies it before the test; writeCrashNote writes it, from
// a signal handler or an exception filter: it allocates nothing and calls only what a signal
// handler may, and leaves a note the test made itself as it is.
void armCrashNote(const std::string& test);
void writeCrashNote();

// Every call the host makes into the plug-in, watched while the test runs (the engine layer's
// observer): the floating-point control around each, and the whole state around the first
// calls of each hook and every 1024th after, so that a spawn storm stays cheap. The first
// change a call left is kept, named by its hook ("CreateCustomDynamic left the x87 control
// word (0x037F, now 0x007F) changed"); nothing is put back, which the test's own Watch does.
void startCallWatch();
std::string stopCallWatch();  // the first change left behind, or empty; the observer removed

// One test's notes and hygiene checks in its child.
class Watch {
public:
    explicit Watch(const std::string& test);
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    ~Watch();

    // A new case, numbered from 1: its scene lines and values start empty.
    void beginCase(long index);
    // A scene line of the case that is no call into the plug-in ("set NAME VALUE").
    void addLine(const std::string& line) {
        scene_.push_back(line);
        dirty_ = true;
    }
    // The values the case set, in words for a reason, and as the lines of an autosave file.
    void setValues(const std::string& values, const std::vector<std::string>& autosave);
    // Calls `body`, one call into the plug-in through `hook`, noted first; `line` is the scene
    // line that makes the same call (a spawn's line is not kept for later calls). `full`
    // false checks the floating-point control only. False when the call left a change.
    template <typename Body>
    bool call(const char* hook, const std::string& line, Body&& body, bool full = true) {
        note(hook, line);
        ProcessState before = captureState(full);
        body();
        return check(hook, line, before, full);
    }
    // The first change a call left, naming the hook: empty while there is none.
    const std::string& finding() const { return finding_; }
    const std::string& values() const { return values_; }

private:
    void note(const char* hook, const std::string& line);
    bool check(const char* hook, const std::string& line, const ProcessState& before, bool full);

    std::string test_, values_, finding_;
    std::string head_;   // the note's lines that stay for the case
    bool dirty_ = true;  // head_ is to be made again
    long case_ = 0;
    std::vector<std::string> scene_, autosave_;
    std::FILE* file_ = nullptr;
};

}  // namespace validator

#endif  // ROK_VALIDATOR_WATCH_H
