// E_FAIL is the interface's 0x80004005 as a rokLong whichever comes first, the framework's
// headers or the system's <windows.h>: on Windows this unit is compiled once each way
// (ROK_SYSTEM_HEADER_FIRST), elsewhere with the framework's headers alone. A check at compile
// time: a unit that breaks it does not build.
#include <type_traits>

#if defined(_WIN32) && defined(ROK_SYSTEM_HEADER_FIRST)
#include <windows.h>
// The framework's header after the system's: E_FAIL stays the system's.
#include "rokQObjClass.h"
#elif defined(_WIN32)
#include "rokQObjClass.h"
// The system's header after the framework's: it redefines E_FAIL its own way.
#include <windows.h>
#else
#include "rokQObjClass.h"
#endif

static_assert(E_FAIL == ROK_E_FAIL, "E_FAIL is the interface's failure code");
static_assert(ROK_E_FAIL == -2147467259, "the failure code is 0x80004005 as a 32-bit value");
static_assert(std::is_same<std::remove_cv_t<decltype(E_FAIL)>, rokLong>::value,
              "E_FAIL has the type of the operations' results");
