// crash.h: what the reference host does when a plug-in takes the process down. While a
// CrashGuard lives, a fatal signal (on Windows, an exception nobody handles) writes out what
// the transcript holds and has not yet written, then reports on standard error the signal or
// exception code, the command, the scene line and the hook that was running, and ends the
// process as the crash would have: by the signal on POSIX (a shell shows 128 + its number),
// with the exception code on Windows.
// The notes the report reads are lock-free atomics set by the runner and by each call into the
// plug-in (engine::HookCall); the texts they point to are literals or outlive the guard. Only
// the first crashing thread writes; any other waits for the end. One guard at a time; it owns
// nothing of the transcript it writes out.
#ifndef ROK_CRASH_H
#define ROK_CRASH_H

#include <string>

class Transcript;

namespace crash {

// The scene the runner reads now, by its name (copied, at most 255 bytes); empty: none.
void noteScene(const std::string& name);
// The command the runner runs now: its word (a literal of the command table) and the scene's
// line number; null: between commands.
void noteCommand(const char* word, long line);

class CrashGuard {
public:
    // Installs the handlers (and, on POSIX, a stack of their own, so that a stack overflow is
    // reported too); the ones there before come back when the guard goes.
    explicit CrashGuard(Transcript& transcript);
    CrashGuard(const CrashGuard&) = delete;
    CrashGuard& operator=(const CrashGuard&) = delete;
    ~CrashGuard();
};

}  // namespace crash

#endif  // ROK_CRASH_H
