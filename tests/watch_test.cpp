// The validator's watch on a test's child: the process state it compares around a call, the
// progress note it leaves for the runner, and the edge values it writes and reads back.
#include "validator/watch.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "scene/words.h"
#include "test_support.h"
#include "validator/edge_values.h"

#if !defined(_WIN32)
#include <signal.h>
#include <sys/stat.h>
#endif

namespace {

using validator::captureState;
using validator::stateChange;

#if !defined(_WIN32)
// Does nothing: its address alone matters, as it differs from both SIG_DFL and SIG_IGN, so
// installing it is a visible change of handler.
void ignoreSignal(int) {}
#endif

// An empty value means different things per platform: setenv leaves the variable present and
// empty, while _putenv with "NAME=" removes it. Callers therefore compare two states made by the
// same call, not a set variable with one never set.
void setVariable(const char* name, const char* value) {
#if defined(_WIN32)
    static std::string kept;  // _putenv keeps the text it is given
    kept = std::string(name) + "=" + value;
    _putenv(&kept[0]);
#else
    // The 1 asks for overwriting; with 0 a second call would leave the earlier value in place.
    setenv(name, value, 1);
#endif
}

// One change a plug-in could leave: how to make it, how to undo it, and the words that must
// name it.
struct StateChange {
    // Serves both as the label in failure messages and as the exact text the report must begin
    // with.
    const char* what;
    std::function<bool()> change;  // false: this machine cannot make it
    // Runs even when change returned false, so it must be harmless then; it relies on what change
    // saved, so change must come first.
    std::function<void()> undo;
};

// The saved values are static so that the lambdas need no capture and the rows stay valid after
// this function returns. Each change stores the old value there and its undo reads it back, so a
// row's pair must run in order.
std::vector<StateChange> stateChanges() {
    static std::filesystem::path start;
    static std::string locale;
    std::vector<StateChange> changes;
#if defined(__i386__) || defined(__x86_64__)
    static unsigned short control = 0;
    static unsigned int mxcsr = 0;
    changes.push_back({"the x87 control word",
                       [] {
                           __asm__ __volatile__("fnstcw %0" : "=m"(control));
                           // Clears the two precision control bits, which selects single
                           // precision: 0x037F becomes 0x007F.
                           unsigned short single = static_cast<unsigned short>(control & ~0x0300u);
                           __asm__ __volatile__("fldcw %0" : : "m"(single));
                           return true;
                       },
                       [] {
                           __asm__ __volatile__("fldcw %0" : : "m"(control));
                       }});
    changes.push_back({"the MXCSR control bits",
                       [] {
                           __asm__ __volatile__("stmxcsr %0" : "=m"(mxcsr));
                           // Sets both rounding control bits, which means rounding toward zero:
                           // 0x1F80 becomes 0x7F80. The exception flags in the low six bits are
                           // left as they were.
                           unsigned int towardZero = mxcsr | 0x6000u;
                           __asm__ __volatile__("ldmxcsr %0" : : "m"(towardZero));
                           return true;
                       },
                       [] {
                           __asm__ __volatile__("ldmxcsr %0" : : "m"(mxcsr));
                       }});
#endif
    changes.push_back({"the working directory",
                       [] {
                           start = std::filesystem::current_path();
                           std::filesystem::current_path(start.parent_path());
                           // The root directory is its own parent, so starting there moves nowhere
                           // and the row is reported as not made.
                           return start != start.parent_path();
                       },
                       [] { std::filesystem::current_path(start); }});
    changes.push_back({"the C locale",
                       [] {
                           // Copied into a string because a later setlocale may overwrite the text
                           // its result points to.
                           locale = std::setlocale(LC_ALL, nullptr);
                           // Only the numeric category changes. The second name is tried when the
                           // first is refused, and the row is skipped if both are.
                           return std::setlocale(LC_NUMERIC, "C.UTF-8") != nullptr ||
                                  std::setlocale(LC_NUMERIC, "English") != nullptr;
                       },
                       [] { std::setlocale(LC_ALL, locale.c_str()); }});
    changes.push_back({"the environment",
                       [] {
                           setVariable("ROK_WATCH_TEST", "changed");
                           return true;
                       },
                       [] { setVariable("ROK_WATCH_TEST", ""); }});
#if !defined(_WIN32)
    static mode_t mask = 0;
    changes.push_back({"the umask",
                       [] {
                           // umask can only be read by setting it, and it returns the old mask. If
                           // that was already 077, nothing changed.
                           mask = umask(077);
                           return mask != 077;
                       },
                       [] { umask(mask); }});
    static void (*handler)(int) = nullptr;
    changes.push_back({"the handler of SIGUSR1",
                       [] {
                           handler = signal(SIGUSR1, ignoreSignal);
                           return true;
                       },
                       [] { signal(SIGUSR1, handler); }});
#endif
    return changes;
}

TEST(ProcessState, EachChangeLeftBehindIsNamedAndOnlyIt) {
    // Gives the variable the same empty value that undo will leave, before the first capture;
    // otherwise undo would add a variable on POSIX systems and the last check would see a
    // difference.
    setVariable("ROK_WATCH_TEST", "");
    for (const StateChange& row : stateChanges()) {
        validator::ProcessState before = captureState(true);
        bool made = row.change();
        validator::ProcessState after = captureState(true);
        // Undone before any check or skip, so that reporting and the next row run in the original
        // state.
        row.undo();
        validator::ProcessState again = captureState(true);
        if (!made) continue;  // not on this machine
        // Position 0 means that the report opens with the row's words; a report that lacks them
        // gives npos and fails too.
        EXPECT_EQ(stateChange(before, after).find(row.what), 0u)
            << row.what << ": " << stateChange(before, after);
        // A "; " in the report would mean that a second change was named beside the expected one.
        EXPECT_EQ(stateChange(before, after).find("; "), std::string::npos)
            << row.what << " alone changed: " << stateChange(before, after);
        EXPECT_EQ(stateChange(before, again), "") << row.what << " put back is no change";
    }
}

TEST(ProcessState, ArithmeticFlagsAreNoChangeAndTheQuickCheckReadsRegistersOnly) {
    validator::ProcessState before = captureState(true);
    // volatile keeps the compiler from folding the divisions, so they run and raise the flags: 1/3
    // is inexact and 1/0 divides by zero.
    volatile float third = 1.0f, zero = 0.0f;
    volatile float inexact = third / 3.0f, infinite = third / zero;  // set MXCSR's flags
    (void)inexact;
    (void)infinite;
    EXPECT_EQ(stateChange(before, captureState(true)), "");
    // The same move is then judged twice: two quick captures must not see it, while the full
    // capture from the start of the test must.
    validator::ProcessState quick = captureState(false);
    std::filesystem::path start = std::filesystem::current_path();
    std::filesystem::current_path(start.parent_path());
    EXPECT_EQ(stateChange(quick, captureState(false)), "");
    EXPECT_NE(stateChange(before, captureState(true)), "");
    std::filesystem::current_path(start);
}

TEST(Progress, TheLastNoteIsReadBackWholeAndAlone) {
    std::string dir = makeTempDir("rok_watch_");
    ASSERT_FALSE(dir.empty());
    validator::RunSettings settings;
    settings.seed = 7;
    settings.progress = dir + "/progress.txt";
    // Set before the watch is made, so that its notes go to this test's own file.
    validator::setRunSettings(settings);
    {
        // The inner scope ends the watch before its note is read back.
        validator::Watch watch("params.edge");
        watch.beginCase(12);
        watch.addLine("set \"a long name\" 1");
        watch.setValues("a long name = 1, b = 2", {"a long name = 1", "b = 2"});
        EXPECT_TRUE(watch.call("Save", "save \"edge.txt\"", [] {}));
        // Case 3 sets no values and adds no line, so anything of case 12 found below, in the
        // values or the scene, would be left over from the longer note.
        watch.beginCase(3);  // a shorter note over the longer one
        watch.call("Create", "create", [] {});
    }
    validator::Progress progress = validator::readProgress(settings.progress);
    EXPECT_EQ(progress.test, "params.edge");
    EXPECT_EQ(progress.caseIndex, 3);
    EXPECT_EQ(progress.hook, "Create");
    EXPECT_EQ(progress.values, "");
    // The one line is the text passed to call itself; the "set" line belonged to case 12.
    EXPECT_EQ(progress.scene, std::vector<std::string>{"create"});
    EXPECT_TRUE(progress.autosave.empty());
    // Back to defaults before the directory goes, so that later tests do not inherit a progress
    // path inside it.
    validator::setRunSettings(validator::RunSettings());
    removeTree(dir);
}

TEST(EdgeValues, EveryEdgeFloatReadsBackToItsBits) {
    // min is the smallest normal positive value and denorm_min the smallest subnormal one; lowest
    // is the most negative finite value.
    const float edges[] = {0.0f,
                           -0.0f,
                           -1.0f,
                           std::numeric_limits<float>::min(),
                           std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::lowest(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(),
                           -123.456f};
    for (float edge : edges) {
        float read = 0;
        std::string word = validator::floatWord(edge);
        ASSERT_TRUE(scene::parseFloat(word, read)) << word;
        // A NaN is unequal even to itself, so it gets its own check, which asks only that a NaN
        // comes back and not which one.
        if (std::isnan(edge)) {
            EXPECT_TRUE(std::isnan(read)) << word;
        } else {
            // The same value and the same sign: -0 must not come back as 0.
            EXPECT_EQ(read, edge) << word;
            EXPECT_EQ(std::signbit(read), std::signbit(edge)) << word;
        }
    }
}

}  // namespace
