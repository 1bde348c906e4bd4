// rokStartup.h: the small C-runtime startup layer of the MSVC-ABI build. That build links
// against the system's msvcrt.dll alone, which lacks what a compiler's static runtime would
// add to each module: the entry points, the run of static initialisers, a per-module list of
// exit handlers, global operator new and delete, and two symbols the compiler refers to.
// Every DLL and EXE of that build links its own copy; nothing here throws or prints.
#ifndef ROK_STARTUP_H
#define ROK_STARTUP_H

// Runs the module's static initialisers, once, in the order the linker laid them out.
extern "C" void rokStartup_RunInitializers();
// Runs the exit handlers the module registered with atexit, latest first, once.
extern "C" void rokStartup_RunExitHandlers();

#endif  // ROK_STARTUP_H
