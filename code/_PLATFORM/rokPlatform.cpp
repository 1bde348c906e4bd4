// The non-Windows layer behind rokPlatform.h, and the test seams on every system. Global
// blocks carry a small header in front of their data so that a handle and its address can be
// told from each other; handles and addresses that this layer did not hand out are refused,
// never followed.
#define ROK_PLATFORM_LAYER
#include "rokPlatform.h"

#if defined(ROK_PLATFORM_SEAMS)
#include "rokPlatformSeams.h"

namespace {

int allocationsUntilFailure = 0;
bool clockFixed = false;
SYSTEMTIME fixedClock{};

bool allocationShouldFail() { return allocationsUntilFailure > 0 && --allocationsUntilFailure == 0; }

}  // namespace

void rokPlatform_FailAllocation(int n) { allocationsUntilFailure = n > 0 ? n : 0; }
void rokPlatform_SetClock(const SYSTEMTIME* time) {
    clockFixed = time != nullptr;
    if (time != nullptr) fixedClock = *time;
}

#if defined(_WIN32)
HGLOBAL rokPlatform_GlobalAlloc(UINT flags, SIZE_T bytes) {
    return allocationShouldFail() ? nullptr : GlobalAlloc(flags, bytes);
}
void rokPlatform_GetLocalTime(SYSTEMTIME* time) {
    if (clockFixed)
        *time = fixedClock;
    else
        GetLocalTime(time);
}
#endif

#elif !defined(_WIN32)
namespace {
bool allocationShouldFail() { return false; }
}  // namespace
#endif  // ROK_PLATFORM_SEAMS

#if !defined(_WIN32)

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr uint32_t kBlockMagic = 0x6B6F6C42;  // marks a live block
constexpr uint32_t kFreedMagic = 0x64656546;  // marks a released block

struct BlockHeader {
    uint32_t magic;
    uint32_t lockCount;
    SIZE_T bytes;
    alignas(std::max_align_t) unsigned char data[1];
};

constexpr std::size_t kDataOffset = offsetof(BlockHeader, data);

BlockHeader* headerOf(HGLOBAL handle) {
    auto* header = static_cast<BlockHeader*>(handle);
    return header != nullptr && header->magic == kBlockMagic ? header : nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (allocationShouldFail()) return nullptr;
    if (bytes > static_cast<SIZE_T>(-1) - kDataOffset) return nullptr;
    void* memory = (flags & GMEM_ZEROINIT) ? std::calloc(1, kDataOffset + bytes)
                                           : std::malloc(kDataOffset + bytes);
    if (memory == nullptr) return nullptr;
    auto* header = static_cast<BlockHeader*>(memory);
    header->magic = kBlockMagic;
    header->lockCount = 0;
    header->bytes = bytes;
    return header;
}

void* GlobalLock(HGLOBAL handle) {
    BlockHeader* header = headerOf(handle);
    if (header == nullptr) return nullptr;
    ++header->lockCount;
    return header->data;
}

HGLOBAL GlobalHandle(const void* address) {
    if (address == nullptr) return nullptr;
    auto* header = reinterpret_cast<BlockHeader*>(
        const_cast<unsigned char*>(static_cast<const unsigned char*>(address)) - kDataOffset);
    return headerOf(header);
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
    header->magic = kFreedMagic;
    std::free(header);
    return nullptr;
}

DWORD GetFileAttributesA(LPCSTR path) {
    struct stat info;
    if (path == nullptr || stat(path, &info) != 0) return INVALID_FILE_ATTRIBUTES;
    return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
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

BOOL CopyFileA(LPCSTR existingPath, LPCSTR newPath, BOOL failIfExists) {
    if (existingPath == nullptr || newPath == nullptr) return FALSE;
    if (GetFileAttributesA(existingPath) != FILE_ATTRIBUTE_NORMAL) return FALSE;
    if (failIfExists && GetFileAttributesA(newPath) != INVALID_FILE_ATTRIBUTES) return FALSE;
    std::FILE* source = std::fopen(existingPath, "rb");
    if (source == nullptr) return FALSE;
    std::FILE* target = std::fopen(newPath, "wb");
    if (target == nullptr) {
        std::fclose(source);
        return FALSE;
    }
    bool ok = true;
    unsigned char buffer[8192];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, source)) > 0) {
        if (std::fwrite(buffer, 1, got, target) != got) {
            ok = false;
            break;
        }
    }
    if (std::ferror(source)) ok = false;
    std::fclose(source);
    if (std::fclose(target) != 0) ok = false;
    return ok ? TRUE : FALSE;
}

#endif  // !_WIN32
