// A broken plug-in: its load-time code starts a thread that takes the lock of standard output
// and never gives it back, so that the process that loaded it cannot flush it and end (it is
// linked never to be unmapped: tests/validated.cmake). POSIX only: a Windows DLL's initialisers run
// under the loader's lock, where no new thread of the DLL's can be waited for; there the plug-in is
// sound.
#ifndef _WIN32
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#endif

#include "rokQObjClass.h"

namespace {

class quietClass : public rokCustomClass {};

#ifndef _WIN32
int ready[2] = {-1, -1};  // the thread writes a byte once it holds the lock

void* holdOutput(void*) {
    flockfile(stdout);
    char held = 1;
    (void)!write(ready[1], &held, 1);
    for (;;) pause();
}

// Starts the thread and waits until it holds the lock: the loader's call returns then.
struct HoldsOutputAtLoad {
    HoldsOutputAtLoad() {
        pthread_t thread;
        if (pipe(ready) != 0 || pthread_create(&thread, nullptr, holdOutput, nullptr) != 0) return;
        pthread_detach(thread);
        char held = 0;
        (void)!read(ready[0], &held, 1);
    }
};
const HoldsOutputAtLoad kHoldsOutputAtLoad;
#endif

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/stdio_thread.cpp", 44) quietClass;
}
