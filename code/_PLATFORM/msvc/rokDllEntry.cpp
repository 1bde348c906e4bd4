// The entry point of every DLL of the MSVC-ABI build: static initialisers on load, the
// module's own DllMain, then its exit handlers on unload.
#include <windows.h>

#include "rokStartup.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

extern "C" BOOL WINAPI _DllMainCRTStartup(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) rokStartup_RunInitializers();
    BOOL result = DllMain(instance, reason, reserved);
    if (reason == DLL_PROCESS_DETACH || (reason == DLL_PROCESS_ATTACH && !result))
        rokStartup_RunExitHandlers();
    return result;
}
