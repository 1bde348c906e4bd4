// qvStandin.h: the controls and the call record of the stand-in host libraries, for tests
// and the reference host only. A plug-in never includes this header. Every host call a
// plug-in makes is recorded in order; the records, lights and variables are owned by the
// stand-in libraries and stay valid until the matching reset. What the stand-ins hold does
// not grow with the work done: the console keeps its latest text in memory and the rest in a
// temporary file, and the variable table gives back the handles of deleted classes.
#ifndef QV_STANDIN_H
#define QV_STANDIN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qvApi.h"

enum qvCallKind : int32_t {
    QV_CALL_PRINT = 1,         // text: the printed text
    QV_CALL_OMNI_LIGHT,        // light; address: the returned record, number: its serial
    QV_CALL_MEM_ALLOC,         // address, text: site file, line: site line
    QV_CALL_MEM_ALLOC_FAILED,  // number: bytes, text: site file, line: site line
    QV_CALL_MEM_FREE,          // address
    QV_CALL_ALLOC_VAR,         // text: name, value: the value argument, handle: the result
    QV_CALL_SET_VAR,           // handle, value, text: the variable's name
    QV_CALL_GET_VAR,           // handle, value: the result, text: the variable's name
    QV_CALL_DYNAMIC_EVENT      // address: the instance array
};

constexpr int QV_CALL_TEXT_SIZE = 512;

// One light the effect library made, with the entity record it returned.
constexpr int QV_ENTITY_WORDS = 16;
struct qvLight {
    float position[3];
    float radius;
    float height;
    int32_t duration;
    int32_t fade;
    uint32_t color;
    int32_t replicate;
    uint32_t entity[QV_ENTITY_WORDS];  // the record handed to the plug-in, zero-filled at first
};

struct qvCall {
    int32_t kind;
    const void* address;
    uint32_t number;  // byte count of a failed allocation; serial of a light
    int32_t line;     // site line of an allocation report
    int32_t handle;
    int32_t value;
    qvLight light;                 // the effect call's arguments, its record as it was made
    char text[QV_CALL_TEXT_SIZE];  // cut to fit
};

// One block the leak tracker holds as outstanding.
struct qvLeak {
    const void* address;
    int32_t line;
    char file[260];
};

extern "C" {
// qvKernel: the call record and the console.
QV_KERNEL_API void qvRecord_Add(const qvCall* call);  // used by the stand-in libraries
QV_KERNEL_API int32_t qvRecord_Count();
QV_KERNEL_API const qvCall* qvRecord_At(int32_t index);  // null outside the record
QV_KERNEL_API void qvRecord_Clear();
QV_KERNEL_API void qvRecord_SetEnabled(int on);  // on at first
QV_KERNEL_API int qvRecord_Enabled();  // while off, the stand-ins make no record and format nothing
// What qvRecord_Enabled() returns, for the stand-ins to test without a call; set it through
// qvRecord_SetEnabled only.
QV_KERNEL_API extern int qvRecord_On;
// Everything printed since the clear. The stand-in keeps the latest 64 KiB in memory and
// what came before in a temporary file; this call reads that back into memory (for tests),
// where qvKernel_ReadConsole hands it over in blocks.
QV_KERNEL_API const char* qvKernel_ConsoleText();
// Calls reader with everything printed since the clear, in order, in blocks of some size.
typedef void (*qvConsoleReader)(const char* bytes, std::size_t count, void* context);
QV_KERNEL_API void qvKernel_ReadConsole(qvConsoleReader reader, void* context);
QV_KERNEL_API void qvKernel_ClearConsole();
QV_KERNEL_API std::size_t qvKernel_ConsoleMemory();  // bytes of console text held in memory
QV_KERNEL_API void qvKernel_SetEcho(int on);         // copy to standard output; on at first

// qvEffect: the lights it keeps, and failures on request.
QV_EFFECT_API void qvEffect_FailNext(int32_t count);  // the next count calls return null
QV_EFFECT_API int32_t qvEffect_LightCount();
QV_EFFECT_API const qvLight* qvEffect_LightAt(int32_t index);
// The light with the serial of its call record (1 for the first light made), while it is kept.
QV_EFFECT_API const qvLight* qvEffect_LightBySerial(int64_t serial);
QV_EFFECT_API void qvEffect_SetInitialWords(const uint32_t* words);  // 16 words; null: zeros
QV_EFFECT_API void qvEffect_SetKeepLimit(int32_t limit);  // keep the latest limit lights; 0: all
QV_EFFECT_API int64_t qvEffect_LightsMade();              // every light since the reset
QV_EFFECT_API void qvEffect_Reset();

// qvMemLeak: outstanding blocks and releases of unknown blocks.
QV_MEMLEAK_API int32_t qvMemLeak_OutstandingCount();
QV_MEMLEAK_API int qvMemLeak_OutstandingAt(int32_t index, qvLeak* leak);  // oldest first
QV_MEMLEAK_API int32_t qvMemLeak_UnknownFreeCount();
QV_MEMLEAK_API void qvMemLeak_Reset();

// qvObj: the variable table, read and written without being recorded.
// The latest handle of the named variable, which is made (holding 0) if nobody has made it.
QV_OBJ_API int32_t qvObj_Handle(const char* name);
QV_OBJ_API int32_t qvObj_Peek(int32_t handle);
QV_OBJ_API void qvObj_Poke(int32_t handle, int32_t value);
// The handle the next allocation will hand out: the handles a class took in its construction
// are those from the value before it to the value after it.
QV_OBJ_API int32_t qvObj_NextHandle();
// The handles [first, end), taken by a class the host has deleted, given back: each at once,
// or, while it is the latest of its variable, when a newer one is made.
QV_OBJ_API void qvObj_GiveBack(int32_t first, int32_t end);
QV_OBJ_API int32_t qvObj_TableSize();  // the handles the table holds, live or not yet dropped
QV_OBJ_API void qvObj_Reset();
}

// Whether the stand-ins make their call records now. A stand-in built with
// QV_STANDIN_UNRECORDED has them compiled out: what a spawn costs without any recording.
#if defined(QV_STANDIN_UNRECORDED)
inline bool qvRecording() { return false; }
#else
inline bool qvRecording() { return qvRecord_On != 0; }
#endif

// Zeroes a record but for the bytes of its text past the terminator, which nobody reads.
inline void qvClearCall(qvCall& call) {
    std::memset(&call, 0, offsetof(qvCall, text));
    call.text[0] = '\0';
}

// Copies text (null: empty) into a record's field of size bytes, cut to fit and terminated.
inline void qvCopyCut(char* field, std::size_t size, const char* text) {
    std::size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length >= size) length = size - 1;
    if (length > 0) std::memcpy(field, text, length);
    field[length] = '\0';
}

#endif  // QV_STANDIN_H
