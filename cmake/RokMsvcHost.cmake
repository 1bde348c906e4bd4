# The reference host of the MSVC-ABI build. The host and its validator need the compiled part
# of a C++ library, which this build does without, so mingw-w64 builds them from this same
# tree (ROK_HOST_ONLY: the stand-in libraries, the host and the plug-ins; no tests), with its
# runtimes linked in statically. rokhost.exe alone is copied into bin/, beside the MSVC-ABI
# plug-ins and stand-in DLLs: their names are the mingw ones', so at run time it loads those.
# It calls only the stand-ins' C functions (msvc_host_imports holds it to that), whose MSVC-ABI
# builds export them all, and it drives each plug-in by slot in the ABI its exports name.
# Sets ROK_MSVC_HOST_EXE to the copied program and ROK_MSVC_HOST_OTHER_ABI_PLUGIN to a plug-in
# of the mingw build (Itanium ABI), which that host must refuse beside the MSVC-ABI stand-ins.
include(ExternalProject)
include(GNUInstallDirs)

find_program(ROK_MINGW_CXX NAMES i686-w64-mingw32-g++-posix i686-w64-mingw32-g++)
if(NOT ROK_MINGW_CXX)
  message(FATAL_ERROR "The reference host of the MSVC-ABI build is built with mingw-w64: "
    "apt-get install g++-mingw-w64-i686-posix, or configure with -DROK_MSVC_REFERENCE_HOST=OFF")
endif()

set(ROK_MSVC_HOST_EXE ${CMAKE_BINARY_DIR}/bin/rokhost.exe)
set(ROK_MSVC_HOST_OTHER_ABI_PLUGIN ${CMAKE_BINARY_DIR}/rokhost-mingw/bin/sample_glow.dll)
set(build_type ${CMAKE_BUILD_TYPE})
if(NOT build_type)
  set(build_type Release)
endif()
# Built on every build (the step is quick when nothing changed), so that an edit of the host's
# sources is never missed: ExternalProject does not see them.
ExternalProject_Add(rokhost_mingw
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/rokhost-mingw
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/toolchain-mingw-i686.cmake
    -DCMAKE_BUILD_TYPE=${build_type} -DROK_HOST_ONLY=ON
  BUILD_ALWAYS ON
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy_if_different <BINARY_DIR>/bin/rokhost.exe ${ROK_MSVC_HOST_EXE}
  BUILD_BYPRODUCTS ${ROK_MSVC_HOST_EXE} ${ROK_MSVC_HOST_OTHER_ABI_PLUGIN})
# RokInstall installs the program in the SDK's bin/, beside the MSVC-ABI stand-ins.
