// The parameter record, the module class, tracked allocation, autosave and backup.
#include "rokQModule.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qvKernel.h"
#include "qvMemLeak.h"
#include "rokPlatform.h"

// The host reads these fields at fixed offsets on its 32-bit target.
#if UINTPTR_MAX == 0xFFFFFFFFu
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(rokParam) == 80 && offsetof(rokParam, name) == 4 &&
                  offsetof(rokParam, kind) == 68 && offsetof(rokParam, value) == 72 &&
                  offsetof(rokParam, extra) == 76,
              "rokParam layout");
static_assert(sizeof(rokModuleClass) == 412 && offsetof(rokModuleClass, classId) == 4 &&
                  offsetof(rokModuleClass, name) == 8 && offsetof(rokModuleClass, module) == 72 &&
                  offsetof(rokModuleClass, fileName) == 136 &&
                  offsetof(rokModuleClass, next) == 392 &&
                  offsetof(rokModuleClass, params) == 396 &&
                  offsetof(rokModuleClass, paramCount) == 400 &&
                  offsetof(rokModuleClass, sortOnCreate) == 404 &&
                  offsetof(rokModuleClass, refCount) == 408,
              "rokModuleClass layout");
#pragma GCC diagnostic pop
#endif

namespace {

// Site reported for every parameter array: the record's class in the public header, named as
// the SDK installs it (PREFIX/include/rok/rokQModule.h), so that an author can open it.
constexpr char kParamArraySiteFile[] = "rok/rokQModule.h";
constexpr int32_t kParamArraySiteLine = 50;  // the line of `class ROK_EXPORT rokParam`
constexpr int32_t kParamArrayStep = 10;
// One entry of the parameter array: the array holds record pointers, not records, so the
// size of a pointer is meant.
constexpr std::size_t kParamEntryBytes = sizeof(rokParam*);  // NOLINT(bugprone-sizeof-expression)

// Copies text into a fixed array, cut to fit and always zero-terminated.
void copyText(char* target, std::size_t size, const char* text) {
    if (text == nullptr) text = "";
    std::size_t length = std::strlen(text);
    if (length >= size) length = size - 1;
    std::memmove(target, text, length);
    target[length] = '\0';
}

// printf-style text into a fixed buffer, cut to fit and always zero-terminated, on every C
// runtime: msvcrt.dll's snprintf neither terminates nor gives the length when the text does
// not fit. Returns the whole text's length, or -1 when it did not fit (or could not be made).
int formatText(char* out, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(out, size, format, args);
    va_end(args);
    out[size - 1] = '\0';
    if (length < 0 || static_cast<std::size_t>(length) >= size) return -1;
    return length;
}

unsigned char foldCase(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Case-insensitive comparison: A to Z fold to lower case, bytes compare unsigned.
int compareNames(const char* left, const char* right) {
    const auto* a = reinterpret_cast<const unsigned char*>(left);
    const auto* b = reinterpret_cast<const unsigned char*>(right);
    for (;; ++a, ++b) {
        unsigned char x = foldCase(*a);
        unsigned char y = foldCase(*b);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

// Floats are written as printf's "%.5f" (scalars) and "%.2f" (vector elements) of the value
// as a double. Where the C++ library's fixed-precision to_chars is byte for byte what the C
// runtime's printf writes (glibc with libstdc++: exact decimal value, rounded half to even,
// "nan", "-nan", "inf", "-inf" and "-0.00000" alike; the sweep test holds every float to it),
// the text is made by to_chars, without a format to parse. Elsewhere (the Windows C runtimes,
// whose spellings of NaN and infinity and rounding of large values are the contract there)
// the C runtime formats it.
#if defined(__GLIBC__) && !defined(_WIN32) && defined(__cpp_lib_to_chars)
#define ROK_FLOAT_TEXT_BY_TO_CHARS 1
#else
#define ROK_FLOAT_TEXT_BY_TO_CHARS 0
#endif

#if ROK_FLOAT_TEXT_BY_TO_CHARS

// Writes value with precision digits after the point and returns the end; at most
// 1 + 39 + 1 + precision bytes (the largest float has 39 digits), not terminated.
char* putFixed(char* out, float value, int precision) {
    // Room enough for any float at these precisions, so the call cannot run short.
    std::to_chars_result result = std::to_chars(out, out + 48, static_cast<double>(value),
                                                std::chars_format::fixed, precision);
    return result.ptr;
}

void writeFloat(char* out, float value) { *putFixed(out, value, 5) = '\0'; }

// A float vector's elements joined by single blanks: at most 5 * 43 + 4 bytes, so the
// 256-byte buffer always holds the whole vector.
void writeFloatVector(char* out, const float* f, int count) {
    for (int i = 0; i < count; ++i) {
        if (i > 0) *out++ = ' ';
        out = putFixed(out, f[i], 2);
    }
    *out = '\0';
}

#else

void writeFloat(char* out, float value) {
    formatText(out, ROK_VALUE_TEXT_SIZE, "%.5f", static_cast<double>(value));
}

// A float vector's elements joined by single blanks ("%.2f" each), in one formatting call that
// is given just its elements: every element's whole text fits, so the 256-byte buffer always
// holds the whole vector.
void writeFloatVector(char* out, const float* f, int count) {
    const std::size_t size = ROK_VALUE_TEXT_SIZE;
    switch (count) {
        case 2:
            formatText(out, size, "%.2f %.2f", double(f[0]), double(f[1]));
            break;
        case 3:
            formatText(out, size, "%.2f %.2f %.2f", double(f[0]), double(f[1]), double(f[2]));
            break;
        case 4:
            formatText(out, size, "%.2f %.2f %.2f %.2f", double(f[0]), double(f[1]), double(f[2]),
                       double(f[3]));
            break;
        default:
            formatText(out, size, "%.2f %.2f %.2f %.2f %.2f", double(f[0]), double(f[1]),
                       double(f[2]), double(f[3]), double(f[4]));
            break;
    }
}

#endif

// The two-digit texts of 0 to 99, for writing integers two digits at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// How many decimal digits magnitude has: 1 to 10.
int digitCount(uint32_t magnitude) {
    constexpr uint32_t kPowers[9] = {10u,      100u,      1000u,      10000u,     100000u,
                                     1000000u, 10000000u, 100000000u, 1000000000u};
    int count = 1;
    while (count < 10 && magnitude >= kPowers[count - 1]) ++count;
    return count;
}

// Writes magnitude as decimal digits and returns the end. Each digit is written once, in its
// place, two at a time from the end: no text built backwards and copied.
char* putDigits(char* out, uint32_t magnitude) {
    char* end = out + digitCount(magnitude);
    char* at = end;
    while (magnitude >= 100u) {
        const std::size_t pair = std::size_t{magnitude % 100u} * 2;
        magnitude /= 100u;
        at -= 2;
        at[0] = kDigitPairs[pair];
        at[1] = kDigitPairs[pair + 1];
    }
    if (magnitude >= 10u) {
        const std::size_t pair = std::size_t{magnitude} * 2;
        at[-2] = kDigitPairs[pair];
        at[-1] = kDigitPairs[pair + 1];
    } else {
        at[-1] = static_cast<char>('0' + magnitude);
    }
    return end;
}

// Writes value as printf's "%d" does and returns the end of the digits; at most 11 bytes.
char* putInt(char* out, int32_t value) {
    uint32_t magnitude =
        value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    if (value < 0) *out++ = '-';
    return putDigits(out, magnitude);
}

// Integers joined by single blanks, terminated: at most 5 * 11 + 5 bytes, so the 256-byte
// buffer always holds the whole text. Written by hand: no format to parse for every value.
void writeInts(char* out, const int32_t* elements, int count) {
    for (int i = 0; i < count; ++i) {
        if (i > 0) *out++ = ' ';
        out = putInt(out, elements[i]);
    }
    *out = '\0';
}

// A colour's four channels, highest byte first, joined by single blanks: "%d %d %d %d".
void writeColor(char* out, uint32_t color) {
    out = putDigits(out, color >> 24);
    *out++ = ' ';
    out = putDigits(out, (color >> 16) & 0xFFu);
    *out++ = ' ';
    out = putDigits(out, (color >> 8) & 0xFFu);
    *out++ = ' ';
    out = putDigits(out, color & 0xFFu);
    *out = '\0';
}

// Room of the library's own for a kind-14 formatter, which may write more than the caller's
// 256 bytes: far more than any realistic text, and never on the caller's stack. One is enough,
// since calls come from one thread at a time.
constexpr std::size_t kFormatterRoomSize = std::size_t{64} * 1024;
char formatterRoom[kFormatterRoomSize];

// Kind 14: the formatter in extra (0 and -1 mean there is none: empty text) writes into the
// room, which starts as the caller's text, as a formatter that appends expects; the result
// is cut to 255 characters into out.
void writeCustomText(char* out, intptr_t extra, void* value) {
    if (extra == 0 || extra == -1) {
        out[0] = '\0';
        return;
    }
    const void* end = std::memchr(out, '\0', ROK_VALUE_TEXT_SIZE - 1);
    std::size_t kept = end != nullptr
                           ? static_cast<std::size_t>(static_cast<const char*>(end) - out)
                           : ROK_VALUE_TEXT_SIZE - 1;
    std::memcpy(formatterRoom, out, kept);
    formatterRoom[kept] = '\0';
    reinterpret_cast<rokParamFormatter>(extra)(formatterRoom, value, 2);
    formatterRoom[kFormatterRoomSize - 1] = '\0';
    copyText(out, ROK_VALUE_TEXT_SIZE, formatterRoom);
}

// A file name longer than its array is kept cut, one character short of the array, with a
// mark in the array's last byte: a cut name could hit another file, so it is never written
// or backed up. A name that fits always leaves the last byte zero.
constexpr char kCutPathMark = 1;

void copyPath(char* target, const char* path) {
    std::size_t length = path != nullptr ? std::strlen(path) : 0;
    if (length < ROK_PATH_SIZE) {
        copyText(target, ROK_PATH_SIZE, path);
        target[ROK_PATH_SIZE - 1] = '\0';
        return;
    }
    copyText(target, ROK_PATH_SIZE - 1, path);
    target[ROK_PATH_SIZE - 1] = kCutPathMark;
}

bool isCutPath(const char* fileName) {
    return fileName[ROK_PATH_SIZE - 1] == kCutPathMark &&
           std::memchr(fileName, '\0', ROK_PATH_SIZE - 1) != nullptr;
}

// The whole autosave text, made in memory so that it goes to the file in one write. The
// block grows by doubling; a failed allocation marks the text failed, and nothing is written.
// On Windows every line break is the C runtime's text-mode one, "\r\n", as fopen(path, "wt")
// would write it.
class AutosaveText {
public:
    explicit AutosaveText(std::size_t expected) { reserve(expected); }
    ~AutosaveText() { std::free(data_); }
    AutosaveText(const AutosaveText&) = delete;
    AutosaveText& operator=(const AutosaveText&) = delete;

    void append(const char* text, std::size_t length) {
#if defined(_WIN32)
        for (const void* at; (at = std::memchr(text, '\n', length)) != nullptr;) {
            std::size_t before = static_cast<std::size_t>(static_cast<const char*>(at) - text);
            put(text, before);
            put("\r\n", 2);
            text += before + 1;
            length -= before + 1;
        }
#endif
        put(text, length);
    }
    void append(const char* text) { append(text, std::strlen(text)); }
    // Room for bytes more at the end, to be written in place and then taken with commit; null
    // once the text has failed.
    char* room(std::size_t bytes) {
        if (!failed_ && bytes > capacity_ - size_) grow(bytes);
        return failed_ ? nullptr : data_ + size_;
    }
    void commit(std::size_t bytes) { size_ += bytes; }
    bool ok() const { return !failed_; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void reserve(std::size_t bytes) {
        auto* grown = static_cast<char*>(data_ == nullptr ? rokPlatform_Allocate(bytes)
                                                          : rokPlatform_Reallocate(data_, bytes));
        if (grown == nullptr) {
            fail();
            return;
        }
        data_ = grown;
        capacity_ = bytes;
    }
    void fail() {
        std::free(data_);
        data_ = nullptr;
        failed_ = true;
    }
    // At least length bytes more of room: the block doubled, or more where that is too little.
    void grow(std::size_t length) {
        const std::size_t most = static_cast<std::size_t>(-1);
        if (length > most - size_) {
            fail();
            return;
        }
        reserve(std::max(capacity_ <= most / 2 ? capacity_ * 2 : most, size_ + length));
    }
    void put(const char* text, std::size_t length) {
        if (failed_) return;
        if (length > capacity_ - size_) {
            grow(length);
            if (failed_) return;
        }
        std::memcpy(data_ + size_, text, length);
        size_ += length;
    }

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool failed_ = false;
};

// The autosave text of a module: a header, the module, and a line for each record.
void writeAutosave(AutosaveText& out, const char* module, rokParam* const* params,
                   const int32_t& paramCount) {
    out.append("// *** Module autosave ***\nmodule = ");
    out.append(module);
    for (int32_t i = 0; i < paramCount; ++i) {
        if (params[i] == nullptr) continue;
        const char* name = params[i]->name;
        const std::size_t nameLength = std::strlen(name);
#if defined(_WIN32)
        // A kind-14 formatter sees an ended, empty text of the caller's.
        char text[ROK_VALUE_TEXT_SIZE];
        text[0] = '\0';
        params[i]->GetValueText(text);
        out.append(text[0] != '\0' ? "\n" : "\n//", text[0] != '\0' ? 1 : 3);
        out.append(name, nameLength);
        out.append(" = ", 3);
        out.append(text);
#else
        // The value's text is written where it goes in the line "\nNAME = TEXT"; a line without
        // text is "\n//NAME = ". A kind-14 formatter sees an ended, empty text of the caller's.
        char* line = out.room(nameLength + 6 + ROK_VALUE_TEXT_SIZE);
        if (line == nullptr) return;
        char* text = line + 1 + nameLength + 3;
        text[0] = '\0';
        params[i]->GetValueText(text);
        if (text[0] != '\0') {
            line[0] = '\n';
            std::copy_n(name, nameLength, line + 1);
            std::copy_n(" = ", 3, line + 1 + nameLength);
            // GetValueText ends every text within its 256 bytes. Counted byte by byte: a text
            // just written byte by byte is read back at once, and a wide read of it stalls.
            std::size_t textLength = 0;
            while (textLength < ROK_VALUE_TEXT_SIZE - 1 && text[textLength] != '\0') ++textLength;
            out.commit(1 + nameLength + 3 + textLength);
        } else {
            std::copy_n("\n//", 3, line);
            std::copy_n(name, nameLength, line + 3);
            std::copy_n(" = ", 3, line + 3 + nameLength);
            out.commit(nameLength + 6);
        }
#endif
    }
}

}  // namespace

// ---- tracked allocation -------------------------------------------------------------------

void* TrackedAlloc(uint32_t bytes, const char* siteFile, int32_t siteLine) {
    if (bytes == 0) return nullptr;
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    void* block = handle != nullptr ? GlobalLock(handle) : nullptr;
    if (block == nullptr) {
        if (handle != nullptr) GlobalFree(handle);  // allocated but not locked: give it back
        rokMemLeak_AllocFailed(bytes, siteFile, siteLine);
        return nullptr;
    }
    rokMemLeak_Alloc(block, siteFile, siteLine);
    return block;
}

void TrackedFree(void* block) {
    if (block == nullptr) return;
    rokMemLeak_Free(block);
    GlobalUnlock(GlobalHandle(block));
    GlobalFree(GlobalHandle(block));
}

// ---- rokParam ------------------------------------------------------------------------------

rokParam::rokParam(const char* paramName, int32_t* bound, intptr_t extraWord)
    : rokParam(paramName, PARAM_INT, bound, extraWord) {}
rokParam::rokParam(const char* paramName, float* bound, intptr_t extraWord)
    : rokParam(paramName, PARAM_FLOAT, bound, extraWord) {}
rokParam::rokParam(const char* paramName, uint32_t* bound, intptr_t extraWord)
    : rokParam(paramName, PARAM_COLOR, bound, extraWord) {}
rokParam::rokParam(const char* paramName, char* bound, intptr_t extraWord)
    : rokParam(paramName, PARAM_STRING, bound, extraWord) {}

rokParam::rokParam(const char* paramName, int32_t kindCode, void* bound, intptr_t extraWord)
    : kind(kindCode), value(bound), extra(extraWord) {
    copyText(name, sizeof name, paramName);
    // The record cannot tell a cut name from one of 63 characters: the console line does, for
    // the author and for a host that checks the names, in the same words whatever the build.
    std::size_t length = paramName != nullptr ? std::strlen(paramName) : 0;
    if (length >= sizeof name)
        rokConsole_Print("\nparameter name of %lu characters cut to %d: '%s'",
                         static_cast<unsigned long>(length), static_cast<int>(sizeof name - 1),
                         name);
}

rokParam::~rokParam() = default;

void rokParam::GetValueText(char* out) {
    if (kind == PARAM_CUSTOMTEXT) {
        writeCustomText(out, extra, value);
        return;
    }
    out[0] = '\0';
    // A record made elsewhere may be bound to nothing: it has no text then.
    if (value == nullptr) return;
    switch (kind) {
        case PARAM_STRING: {
            // The field's text up to its zero, cut to 255 characters; nothing past the cut is read.
            const char* text = static_cast<const char*>(value);
            const void* end = std::memchr(text, '\0', ROK_VALUE_TEXT_SIZE - 1);
            std::size_t length =
                end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - text)
                               : ROK_VALUE_TEXT_SIZE - 1;
            std::memmove(out, text, length);
            out[length] = '\0';
            break;
        }
        case PARAM_INT:
            writeInts(out, static_cast<const int32_t*>(value), 1);
            break;
        case PARAM_FLOAT:
            writeFloat(out, *static_cast<const float*>(value));
            break;
        case PARAM_COLOR:
            writeColor(out, *static_cast<const uint32_t*>(value));
            break;
        case PARAM_FLOAT2:
        case PARAM_FLOAT3:
        case PARAM_FLOAT4:
        case PARAM_FLOAT5:
            writeFloatVector(out, static_cast<const float*>(value), kind - 3);
            break;
        case PARAM_INT2:
        case PARAM_INT3:
        case PARAM_INT4:
        case PARAM_INT5:
            writeInts(out, static_cast<const int32_t*>(value), kind - 7);
            break;
        default:
            break;
    }
}

// ---- rokModuleClass ------------------------------------------------------------------------

void* rokModuleClass::operator new(std::size_t size, const char* siteFile,
                                   int32_t siteLine) noexcept {
    return TrackedAlloc(static_cast<uint32_t>(size), siteFile, siteLine);
}
void rokModuleClass::operator delete(void* block, const char*, int32_t) noexcept {
    TrackedFree(block);
}
void rokModuleClass::operator delete(void* block) noexcept { TrackedFree(block); }

rokModuleClass::rokModuleClass()
    : classId(1), next(nullptr), params(nullptr), paramCount(0), sortOnCreate(true), refCount(0) {
    // Tracked blocks are zero-filled already; objects placed elsewhere start clean too.
    name[0] = '\0';
    module[0] = '\0';
    fileName[0] = '\0';
}

rokModuleClass::rokModuleClass(const rokModuleClass& other)
    : classId(other.classId),
      next(other.next),
      params(nullptr),
      paramCount(0),
      sortOnCreate(other.sortOnCreate),
      refCount(other.refCount) {
    std::memcpy(name, other.name, sizeof name);
    std::memcpy(module, other.module, sizeof module);
    std::memcpy(fileName, other.fileName, sizeof fileName);
}

rokModuleClass& rokModuleClass::operator=(const rokModuleClass& other) {
    if (this == &other) return *this;
    classId = other.classId;
    std::memcpy(name, other.name, sizeof name);
    std::memcpy(module, other.module, sizeof module);
    std::memcpy(fileName, other.fileName, sizeof fileName);
    next = other.next;
    sortOnCreate = other.sortOnCreate;
    refCount = other.refCount;
    return *this;
}

rokModuleClass::~rokModuleClass() {
    for (int32_t i = 0; i < paramCount; ++i) delete params[i];
    if (params != nullptr) {
        TrackedFree(params);
        params = nullptr;
    }
}

void rokModuleClass::AddParam(rokParam* record) {
    if (paramCount % kParamArrayStep == 0) {
        uint32_t bytes = static_cast<uint32_t>(
            static_cast<std::size_t>(paramCount + kParamArrayStep) * kParamEntryBytes);
        auto** grown =
            static_cast<rokParam**>(TrackedAlloc(bytes, kParamArraySiteFile, kParamArraySiteLine));
        if (grown == nullptr) {
            // The record cannot be stored: the class owns it, so it goes; the list stays.
            delete record;
            return;
        }
        if (params != nullptr) {
            std::memcpy(grown, params, static_cast<std::size_t>(paramCount) * kParamEntryBytes);
            TrackedFree(params);
        }
        params = grown;
    }
    params[paramCount] = record;
    ++paramCount;
}

void rokModuleClass::SortParams() {
    if (paramCount < 2) return;
    std::sort(params, params + paramCount, [](const rokParam* a, const rokParam* b) {
        if (a == nullptr || b == nullptr) return a != nullptr && b == nullptr;
        return compareNames(a->name, b->name) < 0;
    });
}

void rokModuleClass::SetModule(char* moduleName) { copyText(module, sizeof module, moduleName); }
char* rokModuleClass::GetModule() { return module; }

void rokModuleClass::AddRef() { ++refCount; }
void rokModuleClass::Release() { --refCount; }
int rokModuleClass::GetRefCount() { return refCount; }

rokParam* rokModuleClass::GetParam(char* paramName) {
    if (paramName == nullptr) return nullptr;
    for (int32_t i = 0; i < paramCount; ++i) {
        if (params[i] != nullptr && compareNames(params[i]->name, paramName) == 0) return params[i];
    }
    return nullptr;
}

rokParam* rokModuleClass::GetParam(int index) {
    return (index >= 0 && index < paramCount) ? params[index] : nullptr;
}

void rokModuleClass::PrintParams() {
    for (int32_t i = 0; i < paramCount; ++i) {
        if (params[i] == nullptr) continue;
        char text[ROK_VALUE_TEXT_SIZE];
        text[0] = '\0';  // a kind-14 formatter sees an ended, empty text of the caller's
        params[i]->GetValueText(text);
        rokConsole_Print("\n%2d: %s = %s", i + 1, params[i]->name, text);
    }
}

rokLong rokModuleClass::Create() {
    if (sortOnCreate) SortParams();
    return 0;
}

void rokModuleClass::Setup(char* className, char* file, char* moduleName,
                           rokModuleClass* nextClass) {
    copyText(name, sizeof name, className);
    copyPath(fileName, file);
    copyText(module, sizeof module, moduleName);
    next = nextClass;
    if (nextClass != nullptr) classId = nextClass->classId + 1;
}

char* rokModuleClass::GetName() { return name; }
rokModuleClass* rokModuleClass::GetNext() { return next; }
void rokModuleClass::SetNext(rokModuleClass* nextClass) { next = nextClass; }
void rokModuleClass::PrintComments(FILE*) {}

// ---- autosave and backup ------------------------------------------------------------------

int rokModuleClass::Save(char* path) {
    if (path == nullptr) path = fileName;
    if (path == fileName && isCutPath(fileName)) return 0;
    if (path[0] == '\0') return 0;
    // A line of a record takes its name, a few bytes and its text: room for about 48 bytes of
    // text each at first, which most autosaves never pass.
    const int32_t records = std::min<int32_t>(std::max<int32_t>(paramCount, 0), 1 << 20);
    AutosaveText text(64 + std::strlen(module) + static_cast<std::size_t>(records) * 64);
    writeAutosave(text, module, params, paramCount);
    if (!text.ok()) return 0;
    // The platform layer keeps the file's permissions, links and owner, and replaces it only
    // once the whole text is on the disk (docs/reliability.md).
    return rokPlatform_ReplaceText(path, text.data(), text.size());
}

int rokModuleClass::Backup() { return backup_file(fileName); }

int rokModuleClass::backup_file(char* path) {
    if (path == nullptr || (path == fileName && isCutPath(fileName))) return 0;
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return 0;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char backupName[ROK_PATH_SIZE];
    int length = formatText(backupName, sizeof backupName, "%s.%dy%02dm%02dd_%02d_%02d_%02d", path,
                            now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    // A cut name could hit another file: a name that does not fit is refused.
    if (length < 0) return 0;
    return CopyFileA(path, backupName, FALSE);
}
