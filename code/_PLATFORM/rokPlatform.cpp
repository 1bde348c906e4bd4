// The non-Windows layer behind rokPlatform.h, and the test seams on every system. Global
// blocks carry a small header in front of their data, and the layer keeps a set of the live
// ones: handles and addresses that it did not hand out, or that were freed, are refused
// without reading through them.
#define ROK_PLATFORM_LAYER
#include "rokPlatform.h"

#if defined(ROK_PLATFORM_SEAMS)
#include "rokPlatformSeams.h"

namespace {

// A countdown to a failure: the n-th call from now fails, and with persistent every one after.
struct FailurePlan {
    int callsUntilFailure = 0;  // 0: no failure planned
    bool persistent = false;
    bool failing = false;
    int injected = 0;

    void plan(int n, bool keepFailing) {
        callsUntilFailure = n > 0 ? n : 0;
        persistent = keepFailing;
        failing = false;
        injected = 0;
    }
    bool shouldFail() {
        if (!failing && (callsUntilFailure == 0 || --callsUntilFailure > 0)) return false;
        failing = persistent;
        ++injected;
        return true;
    }
};

FailurePlan allocationPlan, lockPlan, replacePlan, copyReadPlan, copyWritePlan, flushPlan;
int folderSyncs = 0;
bool clockFixed = false;
SYSTEMTIME fixedClock{};

bool allocationShouldFail() { return allocationPlan.shouldFail(); }
bool lockShouldFail() { return lockPlan.shouldFail(); }
bool replaceShouldFail() { return replacePlan.shouldFail(); }
[[maybe_unused]] bool copyReadShouldFail() { return copyReadPlan.shouldFail(); }
[[maybe_unused]] bool copyWriteShouldFail() { return copyWritePlan.shouldFail(); }
bool flushShouldFail() { return flushPlan.shouldFail(); }
[[maybe_unused]] void countFolderSync() { ++folderSyncs; }

}  // namespace

bool rokPlatform_AllocationShouldFail() { return allocationShouldFail(); }
int rokPlatform_InjectedFailures() { return allocationPlan.injected; }
void rokPlatform_FailAllocation(int n) { allocationPlan.plan(n, false); }
void rokPlatform_FailAllocationsFrom(int n) { allocationPlan.plan(n, true); }
void rokPlatform_FailLock(int n) { lockPlan.plan(n, false); }
void rokPlatform_FailReplace(int n) { replacePlan.plan(n, false); }
void rokPlatform_FailCopyRead(int n) { copyReadPlan.plan(n, false); }
void rokPlatform_FailCopyWrite(int n) { copyWritePlan.plan(n, false); }
void rokPlatform_FailFlush(int n) { flushPlan.plan(n, false); }
#if defined(_WIN32)
int rokPlatform_LiveBlockCount() { return -1; }
int rokPlatform_FolderSyncCount() { return -1; }
#else
int rokPlatform_FolderSyncCount() { return folderSyncs; }
#endif

#if defined(ROK_PLUGIN_TEST_SEAM)
// A plug-in's test-only build: its records and texts from the nothrow forms of new follow the
// same failure plan as its tracked blocks. The definitions stay inside the plug-in.
#include <new>
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (allocationShouldFail()) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (allocationShouldFail()) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
#endif
void rokPlatform_SetClock(const SYSTEMTIME* time) {
    clockFixed = time != nullptr;
    if (time != nullptr) fixedClock = *time;
}

#if defined(_WIN32)
HGLOBAL rokPlatform_GlobalAlloc(UINT flags, SIZE_T bytes) {
    return allocationShouldFail() ? nullptr : GlobalAlloc(flags, bytes);
}
LPVOID rokPlatform_GlobalLock(HGLOBAL handle) {
    return lockShouldFail() ? nullptr : GlobalLock(handle);
}
BOOL rokPlatform_MoveFileExA(LPCSTR existingPath, LPCSTR newPath, DWORD flags) {
    return replaceShouldFail() ? FALSE : MoveFileExA(existingPath, newPath, flags);
}
void rokPlatform_GetLocalTime(SYSTEMTIME* time) {
    if (clockFixed)
        *time = fixedClock;
    else
        GetLocalTime(time);
}
#endif

#else
namespace {
[[maybe_unused]] bool allocationShouldFail() { return false; }
[[maybe_unused]] bool lockShouldFail() { return false; }
[[maybe_unused]] bool replaceShouldFail() { return false; }
[[maybe_unused]] bool copyReadShouldFail() { return false; }
[[maybe_unused]] bool copyWriteShouldFail() { return false; }
bool flushShouldFail() { return false; }
[[maybe_unused]] void countFolderSync() {}
}  // namespace
#endif  // ROK_PLATFORM_SEAMS

#include <algorithm>
#include <cstdlib>
#include <cstring>
#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

// A block of size bytes for a path, or null when no memory is left; the failure plan counts it
// as an allocation. Released with std::free.
char* newPathText(std::size_t size) {
    return allocationShouldFail() ? nullptr : static_cast<char*>(std::malloc(size));
}

// The length of path's folder part, its last separator included.
std::size_t folderLengthOf(const char* path) {
    std::size_t length = std::strlen(path);
#if defined(_WIN32)
    while (length > 0 && path[length - 1] != '/' && path[length - 1] != '\\') --length;
#else
    while (length > 0 && path[length - 1] != '/') --length;
#endif
    return length;
}

}  // namespace

void* rokPlatform_Allocate(std::size_t bytes) {
    return allocationShouldFail() ? nullptr : std::malloc(bytes);
}

void* rokPlatform_Reallocate(void* block, std::size_t bytes) {
    return allocationShouldFail() ? nullptr : std::realloc(block, bytes);
}

namespace {

// The file that receives a new text for target before it replaces it: .NAME.save beside it,
// NAME target's file name, cut so that the whole fits one name's 255 bytes (on Windows, and
// the whole path MAX_PATH). The name comes from the target alone, so that a leftover of an
// interrupted save is found by one lookup. Null when no memory is left; released with
// std::free.
char* replacementPathOf(const char* target) {
    static const char kSuffix[] = ".save";
    std::size_t folderLength = folderLengthOf(target);
    std::size_t nameLength =
        std::min<std::size_t>(std::strlen(target + folderLength), 255 - sizeof kSuffix);
#if defined(_WIN32)
    // The system's file functions take no path of MAX_PATH characters or more.
    std::size_t room = MAX_PATH - 1 - sizeof kSuffix;
    nameLength = folderLength < room ? std::min(nameLength, room - folderLength) : 0;
#endif
    char* out = newPathText(folderLength + 1 + nameLength + sizeof kSuffix);
    if (out == nullptr) return nullptr;
    std::memcpy(out, target, folderLength);
    out[folderLength] = '.';
    std::memcpy(out + folderLength + 1, target + folderLength, nameLength);
    std::memcpy(out + folderLength + 1 + nameLength, kSuffix, sizeof kSuffix);
    return out;
}

}  // namespace

#if defined(_WIN32)
namespace {

// What a replaced file keeps of its attributes; read-only never comes here (it gives 0).
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool writeAllTo(HANDLE file, const char* text, std::size_t size) {
    while (size > 0) {
        DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD put = 0;
        if (!WriteFile(file, text, chunk, &put, nullptr) || put == 0) return false;
        text += put;
        size -= put;
    }
    return true;
}

// The target itself opened for writing and cut to nothing, as the C runtime's fopen(path,
// "wt") opens it, shared for reading and writing as fopen shares it.
bool writeInPlace(const char* target, const char* text, std::size_t size) {
    HANDLE file = CreateFileA(target, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = writeAllTo(file, text, size) && !flushShouldFail() && FlushFileBuffers(file);
    if (!CloseHandle(file)) ok = false;
    return ok;
}

// Makes the replacement file, new, open for writing and shared with no one: while it is open
// no other process may open or remove it. One that exists and can be removed is held by no
// process, so it is the leftover of an interrupted save: it goes and a new one is made. One
// that cannot be removed is being written by another save: none is made then.
// *taken says that one exists which may not be removed.
HANDLE openReplacement(const char* temporary, DWORD attributes, bool* taken) {
    *taken = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        HANDLE file =
            CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
        if (!DeleteFileA(temporary)) break;
    }
    *taken = true;
    return INVALID_HANDLE_VALUE;
}

}  // namespace

// The system follows no link of ours: a link (a reparse point) is written through in place, so
// that it stays a link, and that case is not safe against a failed write.
int rokPlatform_ReplaceText(const char* path, const char* text, std::size_t size) {
    if (path == nullptr || path[0] == '\0' || (text == nullptr && size != 0)) return 0;
    DWORD existing = GetFileAttributesA(path);
    bool exists = existing != INVALID_FILE_ATTRIBUTES;
    if (exists && (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE |
                               FILE_ATTRIBUTE_READONLY)) != 0)
        return 0;
    if (exists && (existing & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return writeInPlace(path, text, size) ? 1 : 0;
    char* temporary = replacementPathOf(path);
    if (temporary == nullptr) return 0;
    DWORD attributes = exists ? existing & kKeptAttributes : 0;
    bool taken = false;
    HANDLE file =
        openReplacement(temporary, attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL, &taken);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        std::free(temporary);
        // No new file may be made in the target's folder: only the target itself is written.
        return !taken && exists && error == ERROR_ACCESS_DENIED && writeInPlace(path, text, size)
                   ? 1
                   : 0;
    }
    bool ok = writeAllTo(file, text, size) && !flushShouldFail() && FlushFileBuffers(file);
    if (!CloseHandle(file)) ok = false;
    bool inPlace = false;
    if (ok) {
        bool injected = replaceShouldFail();
        bool moved = !injected && MoveFileExA(temporary, path,
                                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!moved) {
            // Another program holds the target open without share-delete: it may still be
            // opened for writing, as fopen would.
            DWORD error = injected ? 0 : GetLastError();
            inPlace = exists && (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION);
            ok = false;
        }
    }
    if (!ok) DeleteFileA(temporary);
    std::free(temporary);
    if (inPlace) ok = writeInPlace(path, text, size);
    return ok ? 1 : 0;
}
#endif

#if !defined(_WIN32)

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

struct BlockHeader {
    uint32_t lockCount;
    SIZE_T bytes;
    alignas(std::max_align_t) unsigned char data[1];
};

constexpr std::size_t kDataOffset = offsetof(BlockHeader, data);

// The live blocks, by handle: an open-addressing set (linear probing, zero marks a free slot).
// A handle or an address is looked up here before anything is read through it, so that a
// stale or foreign pointer is refused without touching memory that is not ours.
struct LiveBlocks {
    uintptr_t* slots = nullptr;
    std::size_t capacity = 0;  // a power of two, or 0 before the first block
    std::size_t count = 0;

    // When the library is unloaded with blocks still live (a leak the host reports), the set
    // itself goes with it.
    ~LiveBlocks() { std::free(slots); }

    std::size_t home(uintptr_t key) const {
        uint64_t mixed = static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(mixed >> 17) & (capacity - 1);
    }
    bool contains(uintptr_t key) const {
        if (capacity == 0 || key == 0) return false;
        for (std::size_t i = home(key);; i = (i + 1) & (capacity - 1)) {
            if (slots[i] == key) return true;
            if (slots[i] == 0) return false;
        }
    }
    // False when the set cannot grow: the caller then gives the block back.
    bool insert(uintptr_t key) {
        if ((count + 1) * 2 > capacity && !grow()) return false;
        std::size_t i = home(key);
        while (slots[i] != 0) i = (i + 1) & (capacity - 1);
        slots[i] = key;
        ++count;
        return true;
    }
    void erase(uintptr_t key) {
        if (capacity == 0) return;
        std::size_t i = home(key);
        while (slots[i] != key) {
            if (slots[i] == 0) return;
            i = (i + 1) & (capacity - 1);
        }
        // Backward-shift deletion: later keys of the same run move up into the hole.
        for (std::size_t j = (i + 1) & (capacity - 1); slots[j] != 0;
             j = (j + 1) & (capacity - 1)) {
            std::size_t want = home(slots[j]);
            bool movable = (i <= j) ? (want <= i || want > j) : (want <= i && want > j);
            if (movable) {
                slots[i] = slots[j];
                i = j;
            }
        }
        slots[i] = 0;
        if (--count == 0) {
            // No block left: the set goes too, so that a library unloaded clean leaves nothing.
            std::free(slots);
            slots = nullptr;
            capacity = 0;
        }
    }
    bool grow() {
        std::size_t bigger = capacity == 0 ? 64 : capacity * 2;
        auto* fresh = static_cast<uintptr_t*>(std::calloc(bigger, sizeof(uintptr_t)));
        if (fresh == nullptr) return false;
        uintptr_t* old = slots;
        std::size_t oldCapacity = capacity;
        slots = fresh;
        capacity = bigger;
        for (std::size_t i = 0; i < oldCapacity; ++i) {
            if (old[i] == 0) continue;
            std::size_t j = home(old[i]);
            while (slots[j] != 0) j = (j + 1) & (capacity - 1);
            slots[j] = old[i];
        }
        std::free(old);
        return true;
    }
};

LiveBlocks& liveBlocks() {
    static LiveBlocks blocks;  // made on first use; released when the library is unloaded
    return blocks;
}

BlockHeader* headerOf(HGLOBAL handle) {
    uintptr_t key = reinterpret_cast<uintptr_t>(handle);
    return liveBlocks().contains(key) ? static_cast<BlockHeader*>(handle) : nullptr;
}

}  // namespace

#if defined(ROK_PLATFORM_SEAMS)
int rokPlatform_LiveBlockCount() { return static_cast<int>(liveBlocks().count); }
#endif

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (allocationShouldFail()) return nullptr;
    if (bytes > static_cast<SIZE_T>(-1) - kDataOffset) return nullptr;
    void* memory = (flags & GMEM_ZEROINIT) ? std::calloc(1, kDataOffset + bytes)
                                           : std::malloc(kDataOffset + bytes);
    if (memory == nullptr) return nullptr;
    if (!liveBlocks().insert(reinterpret_cast<uintptr_t>(memory))) {
        std::free(memory);
        return nullptr;
    }
    auto* header = static_cast<BlockHeader*>(memory);
    header->lockCount = 0;
    header->bytes = bytes;
    return header;
}

void* GlobalLock(HGLOBAL handle) {
    if (lockShouldFail()) return nullptr;
    BlockHeader* header = headerOf(handle);
    if (header == nullptr) return nullptr;
    ++header->lockCount;
    return header->data;
}

HGLOBAL GlobalHandle(const void* address) {
    uintptr_t at = reinterpret_cast<uintptr_t>(address);
    if (at < kDataOffset) return nullptr;
    return headerOf(reinterpret_cast<HGLOBAL>(at - kDataOffset));
}

BOOL GlobalUnlock(HGLOBAL handle) {
    BlockHeader* header = headerOf(handle);
    if (header == nullptr || header->lockCount == 0) return FALSE;
    --header->lockCount;
    return header->lockCount > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
    BlockHeader* header = headerOf(handle);
    if (header == nullptr) return handle;
    liveBlocks().erase(reinterpret_cast<uintptr_t>(handle));
    std::free(header);
    return nullptr;
}

DWORD GetFileAttributesA(LPCSTR path) {
    struct stat info;
    if (path == nullptr || stat(path, &info) != 0) return INVALID_FILE_ATTRIBUTES;
    if (S_ISDIR(info.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    if (!S_ISREG(info.st_mode)) return FILE_ATTRIBUTE_DEVICE;
    // The file's own access, as an open for writing checks it (root passes).
    return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0
               ? FILE_ATTRIBUTE_NORMAL
               : FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_READONLY;
}

void GetLocalTime(SYSTEMTIME* time) {
#if defined(ROK_PLATFORM_SEAMS)
    if (clockFixed) {
        *time = fixedClock;
        return;
    }
#endif
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    time->wYear = static_cast<WORD>(local.tm_year + 1900);
    time->wMonth = static_cast<WORD>(local.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    time->wDay = static_cast<WORD>(local.tm_mday);
    time->wHour = static_cast<WORD>(local.tm_hour);
    time->wMinute = static_cast<WORD>(local.tm_min);
    time->wSecond = static_cast<WORD>(local.tm_sec);
    time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

namespace {

// Makes the folder entry of path reach the disk. Done once a rename has replaced a file: it
// cannot be undone then, so a failure here is not the rename's (the file's data, flushed
// before, is already on the disk under one name or the other). path is cut at its folder for
// the open and given back whole.
void syncFolderOf(char* path) {
    std::size_t folderLength = folderLengthOf(path);
    int descriptor = -1;
    if (folderLength == 0) {
        descriptor = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        char kept = path[folderLength];
        path[folderLength] = '\0';
        descriptor = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        path[folderLength] = kept;
    }
    if (descriptor < 0) return;
    if (fsync(descriptor) == 0) countFolderSync();
    close(descriptor);
}

}  // namespace

BOOL MoveFileExA(LPCSTR existingPath, LPCSTR newPath, DWORD flags) {
    if (existingPath == nullptr || newPath == nullptr) return FALSE;
    if (replaceShouldFail()) return FALSE;
    if (!(flags & MOVEFILE_REPLACE_EXISTING) &&
        GetFileAttributesA(newPath) != INVALID_FILE_ATTRIBUTES)
        return FALSE;
    if (std::rename(existingPath, newPath) != 0) return FALSE;
    if (flags & MOVEFILE_WRITE_THROUGH) {
        std::size_t size = std::strlen(newPath) + 1;
        char* copy = newPathText(size);
        if (copy == nullptr) return TRUE;
        std::memcpy(copy, newPath, size);
        syncFolderOf(copy);
        std::free(copy);
    }
    return TRUE;
}

BOOL DeleteFileA(LPCSTR path) { return path != nullptr && unlink(path) == 0 ? TRUE : FALSE; }

namespace {

// Makes a new file of a name no other file has (prefix and six letters or digits) in folder,
// open for writing, with the permissions any new file gets; its path goes into out. -1 when
// none could be made.
int createUniqueFile(LPCSTR folder, LPCSTR prefix, char* out) {
    static uint64_t state = static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull ^
                            static_cast<uint64_t>(std::time(nullptr));
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::size_t at = 0;
    for (; folder[at] != '\0'; ++at) out[at] = folder[at];
    if (at == 0 || out[at - 1] != '/') out[at++] = '/';
    for (std::size_t i = 0; i < 3 && prefix[i] != '\0'; ++i) out[at++] = prefix[i];
    for (int attempt = 0; attempt < 100; ++attempt) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;  // xorshift
        uint64_t bits = state;
        for (std::size_t i = 0; i < 6; ++i, bits /= 36) out[at + i] = kLetters[bits % 36];
        out[at + 6] = '\0';
        int descriptor = open(out, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST) return descriptor;
    }
    return -1;
}

}  // namespace

UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, char* out) {
    if (folder == nullptr || prefix == nullptr || out == nullptr || unique != 0) return 0;
    int descriptor = createUniqueFile(folder, prefix, out);
    if (descriptor < 0) return 0;
    close(descriptor);
    return 1;
}

namespace {

// Opens the replacement file at temporary (a name in folder), new and empty, for writing, with mode
// (less the umask), under an exclusive lock that lasts until it is closed: whoever holds the lock
// is writing it. *made gets its fstat. One that exists and whose lock is free is the leftover of an
// interrupted save: it is removed and a new one made. -1 when none could be had; errno is EBUSY
// when another process is writing it now, which is left alone.
//
// The make and the lock are two steps: a save that finds the file between them takes it for
// a leftover. The maker sees that afterwards (its file is no longer empty, or no longer has a
// name) and gives up; the one that took it renames it into place, or removes it, before it
// lets go of the lock.
int openReplacement(int folder, const char* temporary, mode_t mode, struct stat* made) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        int descriptor = openat(folder, temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (descriptor >= 0) {
            bool mine = (flock(descriptor, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) &&
                        fstat(descriptor, made) == 0 && made->st_size == 0 && made->st_nlink > 0;
            if (mine) return descriptor;
            close(descriptor);
            errno = EBUSY;
            return -1;
        }
        if (errno != EEXIST) return -1;
        // Not followed if it is a link, not waited on if it is a FIFO: only a regular file of
        // that name is taken for a leftover.
        descriptor = openat(folder, temporary, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) {
            if (errno == ENOENT) continue;  // gone meanwhile: another save finished
            errno = EEXIST;  // not one to take: the folder itself may well be written
            return -1;
        }
        if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            close(descriptor);
            errno = EBUSY;
            return -1;
        }
        // Still the file of that name (not one renamed away since it was opened)?
        struct stat held, named;
        bool same = fstat(descriptor, &held) == 0 &&
                    fstatat(folder, temporary, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                    held.st_dev == named.st_dev && held.st_ino == named.st_ino;
        bool leftover = same && S_ISREG(held.st_mode);
        if (leftover) unlinkat(folder, temporary, 0);
        close(descriptor);
        if (same && !leftover) {
            errno = EEXIST;
            return -1;
        }
    }
    errno = EBUSY;
    return -1;
}

bool writeAll(int descriptor, const char* text, std::size_t size) {
    while (size > 0) {
        ssize_t put = write(descriptor, text, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        text += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool flushData(int descriptor) { return !flushShouldFail() && fdatasync(descriptor) == 0; }

// The target itself opened for writing and cut to nothing, as fopen(path, "w") opens it.
bool writeInPlace(int folder, const char* target, const char* text, std::size_t size) {
    int descriptor = openat(folder, target, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (descriptor < 0) return false;
    bool ok = writeAll(descriptor, text, size) && flushData(descriptor);
    if (close(descriptor) != 0) ok = false;
    return ok;
}

// Gives the new file (made as *made says) the old one's owner and group, then its permission
// bits (a change of owner clears the set-id bits), each only where it differs. Only root may
// give a file away, and a user only to a group of its own: where that is refused the file
// stays this process's, which fails no save.
bool takeIdentity(int descriptor, const struct stat& old, const struct stat& made) {
    bool chowned = false;
    if (made.st_uid != old.st_uid || made.st_gid != old.st_gid)
        chowned = fchown(descriptor, old.st_uid, old.st_gid) == 0;
    if (!chowned && (made.st_mode & 07777) == (old.st_mode & 07777)) return true;
    return fchmod(descriptor, old.st_mode & 07777) == 0;
}

// The folder of a path, open, so that the names in it are reached without a walk of the whole
// path each time and its entries are synced through it. Where it may not be opened for
// reading, the names are reached by their whole paths and the folder is not synced.
class Folder {
public:
    // path is cut at its folder for the open and given back whole.
    explicit Folder(char* path) : length_(folderLengthOf(path)) {
        if (length_ == 0) {
            descriptor_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } else {
            char kept = path[length_];
            path[length_] = '\0';
            descriptor_ = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            path[length_] = kept;
        }
    }
    ~Folder() {
        if (descriptor_ >= 0) close(descriptor_);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    int at() const { return descriptor_ >= 0 ? descriptor_ : AT_FDCWD; }
    // A path in this folder, as at() reaches it.
    const char* name(const char* path) const { return descriptor_ >= 0 ? path + length_ : path; }
    // Done once a rename has replaced a file: it cannot be undone then, so a failure here is
    // not the rename's.
    void sync() const {
        if (descriptor_ >= 0 && fsync(descriptor_) == 0) countFolderSync();
    }

private:
    std::size_t length_;
    int descriptor_ = -1;
};

// Renames the written, flushed replacement over target (both names in folder), while its lock
// is still held, then flushes the folder's entry; on any failure before the rename the
// replacement goes. Closes descriptor either way.
bool putInPlace(int descriptor, bool ok, const Folder& folder, const char* temporary,
                const char* target) {
    ok = ok && !replaceShouldFail() && renameat(folder.at(), temporary, folder.at(), target) == 0;
    if (!ok) unlinkat(folder.at(), temporary, 0);
    close(descriptor);
    if (ok) folder.sync();
    return ok;
}

// The file that path names once the symbolic links at its end are followed (the folders on
// the way stay as written), or path itself when it is no link; a link to nothing gives the
// file it would name. *info then holds the final file's lstat and *exists whether there is
// one. Owned by the caller; free it with std::free. Null when no memory is left or the links
// do not end within 40 steps.
char* resolveLinks(const char* path, struct stat* info, bool* exists) {
    *exists = false;
    std::size_t length = std::strlen(path);
    char* resolved = newPathText(length + 1);
    if (resolved == nullptr) return nullptr;
    std::memcpy(resolved, path, length + 1);
    for (int step = 0; step <= 40; ++step) {
        if (lstat(resolved, info) != 0) return resolved;
        if (!S_ISLNK(info->st_mode)) {
            *exists = true;
            return resolved;
        }
        if (step == 40) break;
        // A link's text is read into room after the link's folder: a relative link names a
        // file in the link's own folder, an absolute one replaces the whole path.
        std::size_t folderLength = folderLengthOf(resolved);
        // Some file systems give a link no size: room for any path then.
        std::size_t room = info->st_size > 0 ? static_cast<std::size_t>(info->st_size) + 1 : 4096;
        char* next = newPathText(folderLength + room + 1);
        if (next == nullptr) break;
        ssize_t got = readlink(resolved, next + folderLength, room);
        if (got <= 0 || static_cast<std::size_t>(got) >= room) {  // gone, or changed meanwhile
            std::free(next);
            break;
        }
        std::size_t linkLength = static_cast<std::size_t>(got);
        next[folderLength + linkLength] = '\0';
        if (next[folderLength] == '/')
            std::memmove(next, next + folderLength, linkLength + 1);
        else
            std::memcpy(next, resolved, folderLength);
        std::free(resolved);
        resolved = next;
    }
    std::free(resolved);
    return nullptr;
}

}  // namespace

// Copies a regular file, and nothing else (a FIFO would block, a device could copy without
// end). The copy goes to the target's replacement file, which replaces the target only once
// every byte is written and on the disk: a failed copy leaves the target as it was and no file
// behind.
BOOL CopyFileA(LPCSTR existingPath, LPCSTR newPath, BOOL failIfExists) {
    if (existingPath == nullptr || newPath == nullptr) return FALSE;
    if (failIfExists && GetFileAttributesA(newPath) != INVALID_FILE_ATTRIBUTES) return FALSE;
    int source = open(existingPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (source < 0) return FALSE;
    struct stat info;
    char* temporary = nullptr;
    if (fstat(source, &info) != 0 || !S_ISREG(info.st_mode) ||
        (temporary = replacementPathOf(newPath)) == nullptr) {
        close(source);
        return FALSE;
    }
    Folder folder(temporary);
    struct stat made;
    int target = openReplacement(folder.at(), folder.name(temporary), 0600, &made);
    if (target < 0) {
        std::free(temporary);
        close(source);
        return FALSE;
    }
    bool ok = fchmod(target, info.st_mode & 0777) == 0;
    unsigned char buffer[65536];
    while (ok) {
        ssize_t got = copyReadShouldFail() ? -1 : read(source, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = !copyWriteShouldFail() &&
             writeAll(target, reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
    }
    close(source);
    ok = ok && fdatasync(target) == 0;
    ok = putInPlace(target, ok, folder, folder.name(temporary), folder.name(newPath));
    std::free(temporary);
    return ok ? TRUE : FALSE;
}

// The new file takes the old file's identity before any text is in it, and never stands more
// open than the old one, not even for a moment: it is made with the old one's bits (which the
// umask may only narrow) where it will have the old one's owner and group, and readable and
// writable by its owner alone where it will not, until they are set.
int rokPlatform_ReplaceText(const char* path, const char* text, std::size_t size) {
    if (path == nullptr || path[0] == '\0' || (text == nullptr && size != 0)) return 0;
    struct stat old;
    bool exists = false;
    char* target = resolveLinks(path, &old, &exists);
    if (target == nullptr) return 0;
    // Only a regular file is replaced, and only one this process may write: its own access,
    // as an open for writing checks it (root passes). For the file's owner its owner bits
    // decide; anyone else is asked of the system.
    const uid_t user = geteuid();
    if (exists && !S_ISREG(old.st_mode)) {
        std::free(target);
        return 0;
    }
    char* temporary = replacementPathOf(target);
    if (temporary == nullptr) {
        std::free(target);
        return 0;
    }
    bool ok = false;
    {
        Folder folder(temporary);
        const char* name = folder.name(target);
        const char* temporaryName = folder.name(temporary);
        if (exists && !(old.st_uid == user && (old.st_mode & S_IWUSR) != 0) &&
            faccessat(folder.at(), name, W_OK, AT_EACCESS) != 0) {
            std::free(temporary);
            std::free(target);
            return 0;
        }
        mode_t mode = 0666;
        if (exists)
            mode = old.st_uid == user && old.st_gid == getegid() ? old.st_mode & 0777 : 0600;
        struct stat made;
        int descriptor = openReplacement(folder.at(), temporaryName, mode, &made);
        if (descriptor >= 0) {
            ok = (!exists || takeIdentity(descriptor, old, made)) &&
                 writeAll(descriptor, text, size) && flushData(descriptor);
            ok = putInPlace(descriptor, ok, folder, temporaryName, name);
        } else if (exists && errno == EACCES) {
            // The target could be found, so its folder could be searched: EACCES is the
            // folder's write access. No rename can be done there; only the target itself may
            // be written.
            ok = writeInPlace(folder.at(), name, text, size);
        }
    }
    std::free(temporary);
    std::free(target);
    return ok ? 1 : 0;
}

#endif  // !_WIN32
