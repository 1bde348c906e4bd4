// rokQModule.h: the parameter record, the module class and the framework's tracked allocation.
// A module class owns its parameter records and their array; a record points at a field of the
// class that lists it and owns nothing. Class objects and arrays live in tracked blocks, records
// on the ordinary heap. Nothing here throws, prints an error (a name cut to fit is one console
// line), or writes beyond any of its fixed text arrays.
#ifndef ROK_QMODULE_H
#define ROK_QMODULE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "rokExport.h"
#include "rokTypes.h"

// Kind codes of a parameter record.
enum rokParamKind : int32_t {
    PARAM_STRING = 1,  // zero-terminated string
    PARAM_INT = 2,     // signed 32-bit integer
    PARAM_FLOAT = 3,   // 32-bit float
    PARAM_COLOR = 4,   // 32-bit colour, bytes most significant first
    PARAM_FLOAT2 = 5,  // 2 to 5 consecutive floats
    PARAM_FLOAT3 = 6,
    PARAM_FLOAT4 = 7,
    PARAM_FLOAT5 = 8,
    PARAM_INT2 = 9,  // 2 to 5 consecutive signed 32-bit integers
    PARAM_INT3 = 10,
    PARAM_INT4 = 11,
    PARAM_INT5 = 12,
    PARAM_NOTEXT = 13,     // no text
    PARAM_CUSTOMTEXT = 14  // text written by the formatter held in extra
};

// Sizes of the fixed text arrays, terminating zero included.
constexpr std::size_t ROK_NAME_SIZE = 64;
constexpr std::size_t ROK_PATH_SIZE = 256;
constexpr std::size_t ROK_VALUE_TEXT_SIZE = 256;  // value texts are rendered into this much

// A kind-14 formatter: writes the text of value into out (256 bytes), mode is always 2.
typedef void (*rokParamFormatter)(char* out, void* value, int32_t mode);

// Tracked allocation: a zero-filled block, reported to the host's leak tracker with its site.
// Returns null for 0 bytes (nothing reported) or when no memory is left (failure reported).
// The block is owned by the caller; free it with TrackedFree.
ROK_EXPORT void* TrackedAlloc(uint32_t bytes, const char* siteFile, int32_t siteLine);
// Reports and releases a block from TrackedAlloc; null does nothing.
ROK_EXPORT void TrackedFree(void* block);

// One named, typed parameter bound to a field outside it; arrays of them are reported here.
class ROK_EXPORT rokParam {
public:
    // Records come from the ordinary heap; create them with new (std::nothrow).
    rokParam(const char* name, int32_t* value, intptr_t extra);   // PARAM_INT
    rokParam(const char* name, float* value, intptr_t extra);     // PARAM_FLOAT
    rokParam(const char* name, uint32_t* value, intptr_t extra);  // PARAM_COLOR
    rokParam(const char* name, char* value, intptr_t extra);      // PARAM_STRING
    // Any kind: vectors, no-text, or PARAM_CUSTOMTEXT with the formatter's address in extra.
    rokParam(const char* name, int32_t kind, void* value, intptr_t extra);
    virtual ~rokParam();

    // Writes the value's text, zero-terminated, into out (256 bytes).
    void GetValueText(char* out);

    char name[ROK_NAME_SIZE];  // at most 63 characters; longer names are cut, with a console
                               // line "parameter name of N characters cut to 63: 'NAME'"
    int32_t kind;
    void* value;     // bound field; not owned
    intptr_t extra;  // -1 from this library; the formatter's address for kind 14
};

// Base class of every plug-in class. The host calls it by slot: keep the order below.
// The host calls any operation, in any order, from one thread at a time, once the class is
// constructed; no operation refuses to run in any state, and none takes a lock.
class ROK_EXPORT rokModuleClass {
public:
    rokModuleClass();
    // Copies every field but the parameter list: the copy starts with an empty list of its own.
    rokModuleClass(const rokModuleClass& other);
    // Copies every field but the parameter list: the target keeps its own records.
    rokModuleClass& operator=(const rokModuleClass& other);

    // Class objects live in tracked blocks. new (file, line) yields null when no block is left.
    static void* operator new(std::size_t size, const char* siteFile, int32_t siteLine) noexcept;
    static void operator delete(void* block, const char* siteFile, int32_t siteLine) noexcept;
    static void operator delete(void* block) noexcept;

    // Slot 0. Deletes the records, releases the array, then (on delete) the object's block.
    virtual ~rokModuleClass();
    // Slot 1. Takes ownership of record (null is stored too). Grows the array by ten.
    virtual void AddParam(rokParam* record);
    // Slot 2. Sorts the records by name, case-insensitively; null entries go last.
    virtual void SortParams();
    // Slot 3. Copies the text into module (cut to 63 characters).
    virtual void SetModule(char* moduleName);
    // Slot 4. The object's own array; valid while the object lives.
    virtual char* GetModule();
    // Slots 5 to 7. Bookkeeping only: nothing is deleted when the count reaches zero.
    virtual void AddRef();
    virtual void Release();
    virtual int GetRefCount();
    // Slots 8 and 9, the two GetParam overloads. The MSVC ABI lays out the overloads of one
    // name in reverse order of declaration, the Itanium ABI in order: each ABI gets the order
    // that puts lookup by name in slot 8. Either record stays owned by the class.
#if defined(_MSC_VER)
    virtual rokParam* GetParam(int index);        // slot 9: the record at index, null outside
    virtual rokParam* GetParam(char* paramName);  // slot 8: first match by name, or null
#else
    virtual rokParam* GetParam(char* paramName);  // slot 8: first match by name, or null
    virtual rokParam* GetParam(int index);        // slot 9: the record at index, null outside
#endif
    // Slot 10. One console line per record: "\n%2d: %s = %s".
    virtual void PrintParams();
    // Slot 11. Sorts through slot 2 when sortOnCreate is set; returns 0.
    virtual rokLong Create();
    // Slot 12. Name, then file name, then module name; a next class sets classId to its + 1.
    virtual void Setup(char* className, char* file, char* moduleName, rokModuleClass* nextClass);
    // Slot 13. The object's own array; valid while the object lives.
    virtual char* GetName();
    // Slots 14, 15. The chain link; not owned. SetNext leaves classId alone.
    virtual rokModuleClass* GetNext();
    virtual void SetNext(rokModuleClass* nextClass);
    // Slot 16. Hook for derived classes; does nothing.
    virtual void PrintComments(FILE* out);
    // Slot 17. Writes the autosave file to path (null: fileName). 1 written, 0 failed.
    virtual int Save(char* path);
    // Slot 18. backup_file(fileName) through its slot.
    virtual int Backup();
    // Slot 19. Copies path to path + ".YYYYy..." local-time suffix. Nonzero on success.
    virtual int backup_file(char* path);

    uint32_t classId;              // 1 after construction; Setup derives it from next
    char name[ROK_NAME_SIZE];      // class name
    char module[ROK_NAME_SIZE];    // module name, written into the autosave file
    char fileName[ROK_PATH_SIZE];  // autosave path
    rokModuleClass* next;          // next class in the host's chain; not owned
    rokParam** params;             // owned array of owned records; tracked block
    int32_t paramCount;            // entries in use
    bool sortOnCreate;             // Create sorts when set; true after construction
    int32_t refCount;              // bookkeeping only
};

#endif  // ROK_QMODULE_H
