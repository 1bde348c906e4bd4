// rokTypes.h: the 32-bit integer types of the engine's interface, and its result codes.
// The engine and other plug-ins link the framework's members by their decorated names, and
// those names encode `long` and `unsigned long` as types of their own. On Windows they are
// the 32-bit `long` types themselves; where `long` is wider, a 32-bit type stands in.
// This is the one header that defines a result code. Nothing here allocates or depends on
// any other header of the framework.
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

// Result codes of the interface's rokLong operations.
constexpr rokLong ROK_E_FAIL = static_cast<rokLong>(0x80004005u);  // unsupported operation

// The same code under the system's name. On Windows <windows.h> defines E_FAIL too, with the
// same value and type (HRESULT is the 32-bit long): whichever header comes first, E_FAIL is
// 0x80004005 as a rokLong. The system header's own definition, where it comes later, wins
// without a warning (a system header may redefine a macro).
#if !defined(E_FAIL)
#define E_FAIL ROK_E_FAIL
#endif

#endif  // ROK_TYPES_H
