// process_counts.h: what the validator's own child process holds, read from the system: its
// resident memory, its open handles and its threads; and a watch for faults that the system
// itself catches. The lifetime and leak tests compare these before and after they drive a
// plug-in, to see what the leak tracker cannot. Each figure is -1 where the system does not
// give it; nothing here changes the process but the watch's handler while it runs.
#ifndef ROK_VALIDATOR_PROCESS_COUNTS_H
#define ROK_VALIDATOR_PROCESS_COUNTS_H

#include <cstdint>
#include <string>

namespace validator {

// Bytes of memory this process holds: resident (Linux /proc/self/statm; Windows the working
// set), or in an AddressSanitizer build the bytes its allocator holds for live blocks, since
// there freed blocks wait in its quarantine, resident, for a long while. -1 when not given.
int64_t memoryInUse();
// What memoryInUse counts, for a reason: "resident memory" or "allocated memory".
const char* memoryKind();
// Open file descriptors (Linux /proc/self/fd) or handles (Windows), or -1.
int64_t openHandles();
// Threads of this process (Linux /proc/self/task; Windows a snapshot of its threads), or -1.
int64_t threadCount();

// Notes the first fault (an exception of error severity on Windows) raised from
// startFaultWatch to stopFaultWatch, even one that a handler of the system's then swallows:
// the Windows loader runs a library's DllMain, and so its static destructors, under a handler
// of its own, and a crash there would go unseen. On POSIX systems such a fault ends the
// process with its signal, as any crash, and the watch notes nothing. One watch at a time.
void startFaultWatch();
// Ends the watch: empty when no fault came; else "exception 0x... (...)".
std::string stopFaultWatch();

}  // namespace validator

#endif  // ROK_VALIDATOR_PROCESS_COUNTS_H
