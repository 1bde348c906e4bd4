// A broken plug-in: its first class starts a worker thread that waits for work and that nothing
// stops, so that the thread outlives the library when the engine unloads it (and crashes when
// it next wakes, an hour on). The class is handed out once the worker waits, so that no unload
// can come while the worker is still on its way there.
#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

#include <atomic>

#include "rokQObjClass.h"

namespace {

bool started = false;
std::atomic<bool> waiting{false};

#if defined(_WIN32)
DWORD WINAPI idle(void*) {
    waiting = true;
    for (;;) Sleep(3600 * 1000);
}
void startWorker() {
    HANDLE worker = CreateThread(nullptr, 0, idle, nullptr, 0, nullptr);
    if (worker == nullptr) return;
    CloseHandle(worker);
    while (!waiting) Sleep(1);
    Sleep(10);
}
#else
void* idle(void*) {
    waiting = true;
    for (;;) sleep(3600);
}
void startWorker() {
    pthread_t worker;
    if (pthread_create(&worker, nullptr, idle, nullptr) != 0) return;
    pthread_detach(worker);
    while (!waiting) usleep(1000);
    usleep(10000);
}
#endif

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    if (!started) {
        started = true;
        startWorker();
    }
    return new ("tests/plugins/thread_left.cpp", 54) rokCustomClass;
}
