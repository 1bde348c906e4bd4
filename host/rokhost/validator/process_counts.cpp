// The process's own counts, from /proc on Linux and from the process's information on Windows.
#include "process_counts.h"

#include <cstddef>

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which they need; psapi.h for the counters' layout only.
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#else
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROK_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ROK_ADDRESS_SANITIZER 1
#endif

#if defined(ROK_ADDRESS_SANITIZER)
// The sanitizer runtime's count of the bytes of its live blocks.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace validator {

#if defined(_WIN32)

namespace {

// The working set, through kernel32's own export of the call (Windows 7 on), looked up when
// asked: the host depends on no DLL but kernel32.dll, msvcrt.dll and the host libraries.
[[maybe_unused]] int64_t residentBytes() {
    using MemoryInfo = BOOL(WINAPI*)(HANDLE, PROCESS_MEMORY_COUNTERS*, DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr) return -1;
    auto query = reinterpret_cast<MemoryInfo>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "K32GetProcessMemoryInfo")));
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (query == nullptr || !query(GetCurrentProcess(), &counters, sizeof counters)) return -1;
    return static_cast<int64_t>(counters.WorkingSetSize);
}

}  // namespace

// A process always holds handles: a count of 0 (Wine's) is none given.
int64_t openHandles() {
    DWORD handles = 0;
    if (!GetProcessHandleCount(GetCurrentProcess(), &handles) || handles == 0) return -1;
    return static_cast<int64_t>(handles);
}

namespace {

// The watch's handler while it runs, and the first fault it saw.
void* watchHandler = nullptr;
volatile LONG watchedCode = 0;

LONG WINAPI noteFault(EXCEPTION_POINTERS* exception) {
    DWORD code = exception->ExceptionRecord->ExceptionCode;
    if (code >= 0xC0000000u && watchedCode == 0) watchedCode = static_cast<LONG>(code);
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void startFaultWatch() {
    watchedCode = 0;
    if (watchHandler == nullptr) watchHandler = AddVectoredExceptionHandler(1, noteFault);
}

std::string stopFaultWatch() {
    if (watchHandler != nullptr) RemoveVectoredExceptionHandler(watchHandler);
    watchHandler = nullptr;
    if (watchedCode == 0) return "";
    auto code = static_cast<unsigned long>(static_cast<DWORD>(watchedCode));
    char text[64];
    std::snprintf(text, sizeof text, "exception 0x%08lX%s", code,
                  code == 0xC0000005ul   ? " (access violation)"
                  : code == 0xC000001Dul ? " (illegal instruction)"
                                         : "");
    return text;
}

int64_t threadCount() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    DWORD self = GetCurrentProcessId();
    int64_t threads = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == self) ++threads;
    CloseHandle(snapshot);
    return threads;
}

#else

namespace {

// Entries of a folder but "." and "..", or -1 when it cannot be read.
int64_t entriesOf(const char* folder) {
    DIR* listing = opendir(folder);
    if (listing == nullptr) return -1;
    int64_t entries = 0;
    while (const dirent* entry = readdir(listing))
        if (entry->d_name[0] != '.') ++entries;
    closedir(listing);
    return entries;
}

[[maybe_unused]] int64_t residentBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return -1;
    long long size = 0, resident = -1;
    int read = std::fscanf(statm, "%lld %lld", &size, &resident);
    std::fclose(statm);
    if (read != 2 || resident < 0) return -1;
    return static_cast<int64_t>(resident) * static_cast<int64_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

// The listing's own descriptor is open while it is read: one less.
int64_t openHandles() {
    int64_t entries = entriesOf("/proc/self/fd");
    return entries < 0 ? -1 : entries - 1;
}

int64_t threadCount() { return entriesOf("/proc/self/task"); }

void startFaultWatch() {}
std::string stopFaultWatch() { return ""; }

#endif

int64_t memoryInUse() {
#if defined(ROK_ADDRESS_SANITIZER)
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    return residentBytes();
#endif
}

const char* memoryKind() {
#if defined(ROK_ADDRESS_SANITIZER)
    return "allocated memory";
#else
    return "resident memory";
#endif
}

}  // namespace validator
