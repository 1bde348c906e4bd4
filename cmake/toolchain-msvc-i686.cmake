# Build for 32-bit Windows in the MSVC C++ ABI, the engine's own, with clang's MSVC target and
# lld-link, against Wine's C-runtime and Windows headers and its PE import libraries. The C++
# library is libc++'s headers alone; the C runtime is the system's msvcrt.dll, and the small
# startup layer in code/_PLATFORM/msvc supplies what a static runtime would add.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

find_program(CMAKE_CXX_COMPILER NAMES clang++-14 clang++ REQUIRED)
set(CMAKE_CXX_COMPILER_TARGET i686-pc-windows-msvc)
find_program(CMAKE_AR NAMES llvm-ar-14 llvm-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib-14 llvm-ranlib)
find_program(CMAKE_LINKER NAMES lld-link-14 lld-link REQUIRED)
find_program(ROK_READOBJ NAMES llvm-readobj-14 llvm-readobj REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES llvm-rc-14 llvm-rc)
# Programs and libraries are only compiled while CMake probes the compiler: nothing links
# before the startup layer exists.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(ROK_MSVC_ABI ON)
set(ROK_LIBCXX_INCLUDE /usr/lib/llvm-14/include/c++/v1)
set(ROK_WINE_INCLUDE /usr/include/wine/wine)
set(ROK_WINE_LIBS /usr/lib/i386-linux-gnu/wine/i386-windows)

# Our wrappers sit between libc++'s headers and Wine's, which they complete and forward to.
# _MSVCR_VER=0 selects msvcrt.dll, which every Windows carries; libc++ stays header-only.
# Run-time type information is on, as in a default MSVC build: entry -1 of every vtable is a
# complete-object locator, which msvcrt.dll's typeid and dynamic_cast read. Exceptions stay off.
string(JOIN " " CMAKE_CXX_FLAGS_INIT
  -nostdlibinc
  -isystem ${ROK_LIBCXX_INCLUDE}
  -isystem ${CMAKE_CURRENT_LIST_DIR}/msvc/include
  -isystem ${ROK_WINE_INCLUDE}/msvcrt
  -isystem ${ROK_WINE_INCLUDE}/windows
  -fno-exceptions -fno-threadsafe-statics -fno-stack-protector
  -D_MSVCR_VER=0 -DNOMINMAX -DWIN32_LEAN_AND_MEAN
  -D_LIBCPP_NO_VCRUNTIME -D_LIBCPP_HAS_NO_THREADS
  -D_LIBCPP_DISABLE_VISIBILITY_ANNOTATIONS -D_LIBCPP_DISABLE_EXTERN_TEMPLATE)

# No default libraries: msvcrt.dll and kernel32.dll by Wine's import libraries, nothing else.
# A forced cache value, so that CMake's own list (user32, gdi32, ..., oldnames) stays out.
set(CMAKE_CXX_STANDARD_LIBRARIES "${ROK_WINE_LIBS}/libmsvcrt.a ${ROK_WINE_LIBS}/libkernel32.a"
  CACHE STRING "Libraries every module links" FORCE)
# Wine's import objects carry no SafeSEH flag, so the images are marked as having no handlers.
# Subsystem and OS version 5.01 (Windows XP), not lld-link's 6.0, which the loaders of the
# engine's era refuse: EXEs are console programs, DLLs Windows ones. (CMake puts a plain
# /subsystem:console after these flags; rok_startup_exe gives every EXE its version again.)
set(ROK_MSVC_LINK_FLAGS "-Qunused-arguments -Xlinker /nodefaultlib -Xlinker /machine:x86 -Xlinker /safeseh:no -Xlinker /osversion:5.01")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${ROK_MSVC_LINK_FLAGS} -Xlinker /subsystem:console,5.01")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${ROK_MSVC_LINK_FLAGS} -Xlinker /subsystem:windows,5.01")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${ROK_MSVC_LINK_FLAGS} -Xlinker /subsystem:windows,5.01")

# Installed with a Windows SDK: that SDK found, and the programs run under Wine.
include(${CMAKE_CURRENT_LIST_DIR}/RokCrossSdk.cmake)
