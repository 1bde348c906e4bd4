// The entry point of every EXE of the MSVC-ABI build: static initialisers, main with the
// command line that msvcrt.dll splits, the exit handlers, then the C library's exit, which
// flushes the streams.
#include <cstdlib>

#include "rokStartup.h"

extern "C" {
int main(int argc, char** argv);

struct rokStartupInfo {
    int newMode;
};
__declspec(dllimport) int __cdecl __getmainargs(int* argc, char*** argv, char*** env,
                                                int expandWildcards, rokStartupInfo* info);

void __cdecl mainCRTStartup() {
    int argc = 0;
    char** argv = nullptr;
    char** env = nullptr;
    rokStartupInfo info = {0};
    __getmainargs(&argc, &argv, &env, 0, &info);
    rokStartup_RunInitializers();
    int status = main(argc, argv);
    rokStartup_RunExitHandlers();
    std::exit(status);
}
}
