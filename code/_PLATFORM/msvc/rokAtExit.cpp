// This module's own exit handlers. The compiler registers the destructors of static objects
// with atexit; a DLL's must run when the DLL is unloaded, not at process exit, when its code
// may be gone. This unit includes no C-runtime header, whose atexit is an import.
#include "rokStartup.h"

namespace {

typedef void(__cdecl* rokExitHandler)();
constexpr int kMaxExitHandlers = 64;
rokExitHandler exitHandlers[kMaxExitHandlers];
int exitHandlerCount = 0;

}  // namespace

// Registers an exit handler of this module; 0 on success, as the C library's atexit.
extern "C" int __cdecl atexit(rokExitHandler handler) {
    if (handler == nullptr || exitHandlerCount == kMaxExitHandlers) return -1;
    exitHandlers[exitHandlerCount++] = handler;
    return 0;
}

extern "C" void rokStartup_RunExitHandlers() {
    while (exitHandlerCount > 0) exitHandlers[--exitHandlerCount]();
}
