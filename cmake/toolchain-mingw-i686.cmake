# Cross-build for 32-bit Windows with mingw-w64 (i686, POSIX threads). Tests run under Wine
# through cmake/wine-run.sh. The C and C++ runtimes are linked in statically, so that the
# DLLs need nothing beyond the system's own libraries and the host's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ROK_MINGW_PREFIX i686-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${ROK_MINGW_PREFIX}-g++-posix ${ROK_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${ROK_MINGW_PREFIX}-gcc-posix ${ROK_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${ROK_MINGW_PREFIX}-windres)
find_program(ROK_OBJDUMP NAMES ${ROK_MINGW_PREFIX}-objdump REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${ROK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Subsystem and OS version 5.01 (Windows XP) on every image, whatever GNU ld's default is,
# so that the loaders of the engine's era accept it.
set(ROK_MINGW_LINK_FLAGS "-static -Wl,--major-subsystem-version,5 -Wl,--minor-subsystem-version,1 -Wl,--major-os-version,5 -Wl,--minor-os-version,1")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${ROK_MINGW_LINK_FLAGS}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${ROK_MINGW_LINK_FLAGS}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${ROK_MINGW_LINK_FLAGS}")

# GoogleTest is not packaged for this target: it is built from its sources.
set(ROK_GTEST_FROM_SOURCE ON)

# Installed with a Windows SDK: that SDK found, and the programs run under Wine.
include(${CMAKE_CURRENT_LIST_DIR}/RokCrossSdk.cmake)
