// The process's own counts, from /proc on Linux and from the process's information on Windows.
#include "process_counts.h"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which they need.
#include <psapi.h>
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace validator {

#if defined(_WIN32)

int64_t residentBytes() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
    return static_cast<int64_t>(counters.WorkingSetSize);
}

int64_t openHandles() {
    DWORD handles = 0;
    if (!GetProcessHandleCount(GetCurrentProcess(), &handles)) return -1;
    return static_cast<int64_t>(handles);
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

}  // namespace

int64_t residentBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return -1;
    long long size = 0, resident = -1;
    int read = std::fscanf(statm, "%lld %lld", &size, &resident);
    std::fclose(statm);
    if (read != 2 || resident < 0) return -1;
    return static_cast<int64_t>(resident) * static_cast<int64_t>(sysconf(_SC_PAGESIZE));
}

// The listing's own descriptor is open while it is read: one less.
int64_t openHandles() {
    int64_t entries = entriesOf("/proc/self/fd");
    return entries < 0 ? -1 : entries - 1;
}

int64_t threadCount() { return entriesOf("/proc/self/task"); }

#endif

}  // namespace validator
