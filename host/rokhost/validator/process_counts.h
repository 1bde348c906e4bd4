// process_counts.h: what the validator's own child process holds, read from the system: its
// resident memory, its open handles and its threads. The lifetime and leak tests compare
// these before and after they drive a plug-in, to see what the leak tracker cannot. Each
// figure is -1 where the system does not give it; nothing here changes the process.
#ifndef ROK_VALIDATOR_PROCESS_COUNTS_H
#define ROK_VALIDATOR_PROCESS_COUNTS_H

#include <cstdint>

namespace validator {

// Bytes of this process's memory that are resident (Linux /proc/self/statm; Windows the
// working set), or -1.
int64_t residentBytes();
// Open file descriptors (Linux /proc/self/fd) or handles (Windows), or -1.
int64_t openHandles();
// Threads of this process (Linux /proc/self/task; Windows a snapshot of its threads), or -1.
int64_t threadCount();

}  // namespace validator

#endif  // ROK_VALIDATOR_PROCESS_COUNTS_H
