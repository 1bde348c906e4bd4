// rokTypes.h: the 32-bit integer types of the engine's interface, and its failure code.
// The engine and other plug-ins link the framework's members by their decorated names, and
// those names encode `long` and `unsigned long` as types of their own. On Windows they are
// the 32-bit `long` types themselves; where `long` is wider, a 32-bit type stands in.
// Nothing here allocates or depends on any other header of the framework.
#ifndef ROK_TYPES_H
#define ROK_TYPES_H

#include <cstdint>

#if defined(_WIN32)
typedef long rokLong;            // result codes, variable values, effect durations
typedef unsigned long rokULong;  // class IDs, data sizes, colours passed to the effect
#else
typedef int32_t rokLong;
typedef uint32_t rokULong;
#endif
static_assert(sizeof(rokLong) == 4 && sizeof(rokULong) == 4, "the interface's long is 32 bits");

constexpr rokLong ROK_E_FAIL = static_cast<rokLong>(0x80004005u);  // unsupported operation

#endif  // ROK_TYPES_H
