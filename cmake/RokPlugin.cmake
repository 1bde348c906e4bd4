# rok_add_plugin(NAME [TEST_SEAM] SOURCES file...): builds a plug-in library on the framework in
# one call. TEST_SEAM builds a test-only variant whose platform layer exports its failure
# seams, so that `rokhost validate` can fail each allocation in turn; never ship it.
# The library is NAME.so / NAME.dll (no prefix), compiles the framework in and exports it whole
# with its factory, hides everything else, and imports the host functions from the five host
# libraries. The same file serves the source tree and an installed SDK (find_package(rokSDK)),
# where the framework's sources and headers lie beside the package.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/../code/_INCLUDE/rokQModule.cpp)
  set(ROK_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
  set(ROK_FRAMEWORK_SOURCES
    ${ROK_SOURCE_ROOT}/code/_INCLUDE/rokQModule.cpp
    ${ROK_SOURCE_ROOT}/code/_INCLUDE/rokQObjClass.cpp)
  set(ROK_PLATFORM_SOURCES ${ROK_SOURCE_ROOT}/code/_PLATFORM/rokPlatform.cpp)
  # The public headers: the framework and the host interface.
  set(ROK_FRAMEWORK_INCLUDE_DIRS
    ${ROK_SOURCE_ROOT}/code/_INCLUDE
    ${ROK_SOURCE_ROOT}/code/_ENGINE)
  # The platform layer's headers (Windows names, test seams): private to what compiles the
  # framework's sources, never on a public include path.
  set(ROK_PLATFORM_INCLUDE_DIRS ${ROK_SOURCE_ROOT}/code/_PLATFORM)
  set(ROK_HOST_LIBRARIES qvKernel qvEffect qvMemLeak qvObj qvWorld)
else()
  # Installed: lib/cmake/rokSDK/ beside share/rokSDK/src/ and include/rok/. The platform
  # layer's headers lie with the framework's sources, not among the public headers.
  get_filename_component(ROK_SDK_PREFIX ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
  set(ROK_FRAMEWORK_SOURCES
    ${ROK_SDK_PREFIX}/share/rokSDK/src/rokQModule.cpp
    ${ROK_SDK_PREFIX}/share/rokSDK/src/rokQObjClass.cpp)
  set(ROK_PLATFORM_SOURCES ${ROK_SDK_PREFIX}/share/rokSDK/src/rokPlatform.cpp)
  set(ROK_FRAMEWORK_INCLUDE_DIRS ${ROK_SDK_PREFIX}/include/rok)
  set(ROK_PLATFORM_INCLUDE_DIRS ${ROK_SDK_PREFIX}/share/rokSDK/src)
  set(ROK_HOST_LIBRARIES rok::host)
  if(ROK_MSVC_ABI AND NOT TARGET rok_startup_dll)
    # The MSVC-ABI build's startup layer, compiled into each plug-in as in the SDK's own tree.
    set(startup ${ROK_SDK_PREFIX}/share/rokSDK/src/msvc)
    add_library(rok_startup_dll STATIC ${startup}/rokRuntime.cpp ${startup}/rokAtExit.cpp
      ${startup}/rokDllEntry.cpp ${startup}/rokDefaultDllMain.cpp)
  endif()
endif()

function(rok_add_plugin name)
  cmake_parse_arguments(PLUGIN "TEST_SEAM" "" "SOURCES" ${ARGN})
  if(NOT PLUGIN_SOURCES)
    message(FATAL_ERROR "rok_add_plugin(${name}): no SOURCES given")
  endif()
  if(PLUGIN_TEST_SEAM AND ROK_MSVC_ABI)
    # The seam's failing operator new throws, and this build has no exceptions.
    message(FATAL_ERROR "rok_add_plugin(${name} TEST_SEAM): the MSVC-ABI build has no test seam "
      "(it needs exceptions): build the seam variant with the native or the mingw SDK")
  endif()
  # One copy of the framework in each plug-in: its sources are compiled into the library.
  add_library(${name} SHARED ${PLUGIN_SOURCES} ${ROK_FRAMEWORK_SOURCES} ${ROK_PLATFORM_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_STANDARD 17
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    # Installed in lib/rok/plugins/ (or beside them), it finds the host libraries of lib/.
    INSTALL_RPATH "$ORIGIN;$ORIGIN/../..")
  target_compile_definitions(${name} PRIVATE ROK_BUILDING_PLUGIN)
  if(PLUGIN_TEST_SEAM)
    target_compile_definitions(${name} PRIVATE ROK_PLATFORM_SEAMS ROK_PLUGIN_TEST_SEAM)
    if(NOT WIN32 AND NOT APPLE)
      # The seam's nothrow operator new stays inside the plug-in: the C++ library declares it
      # with default visibility, so only the linker can keep it out of the export table.
      set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_seam.map)
      file(CONFIGURE OUTPUT ${script} CONTENT
        "{ global: *; local: _ZnwmRKSt9nothrow_t; _ZnamRKSt9nothrow_t; _ZnwjRKSt9nothrow_t; _ZnajRKSt9nothrow_t; };\n")
      target_link_options(${name} PRIVATE -Wl,--version-script=${script})
    endif()
  endif()
  # The platform layer is private to the library: it compiles the framework's sources, and a
  # plug-in's own source may use its Windows names (tul_lamp1's load notification does).
  target_include_directories(${name} PRIVATE ${ROK_FRAMEWORK_INCLUDE_DIRS} ${ROK_PLATFORM_INCLUDE_DIRS})
  target_link_libraries(${name} PRIVATE ${ROK_HOST_LIBRARIES})
  if(ROK_MSVC_ABI)
    target_link_libraries(${name} PRIVATE rok_startup_dll)
  endif()
  if(WIN32)
    # Subsystem and OS version 5.01 (Windows XP), so that the loaders of the engine's era accept
    # the DLL, whichever toolchain builds it: MSVC's link and lld-link, or GNU ld.
    if(MSVC OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC")
      # SHELL: keeps the comma of the subsystem version, which LINKER: alone would split at.
      target_link_options(${name} PRIVATE "LINKER:SHELL:/subsystem:windows,5.01" "LINKER:/osversion:5.01")
    else()
      target_link_options(${name} PRIVATE "LINKER:--major-subsystem-version,5"
        "LINKER:--minor-subsystem-version,1" "LINKER:--major-os-version,5" "LINKER:--minor-os-version,1")
    endif()
  endif()
  if(NOT WIN32 AND NOT ROK_LIBFUZZER)
    # Every host function must come from a host library; calls inside the plug-in stay inside.
    # (Not in the fuzz build: clang leaves the sanitizer runtime to the program.)
    target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,-Bsymbolic-functions)
  endif()
endfunction()

# rok_add_validation(TARGET [INCLUDE regex] [EXCLUDE regex] [STRICTNESS n]): one CTest per test
# of the reference host's validator over the plug-in TARGET, named TARGET.<test>, each running
# `rokhost validate --include '^<test>$' <plug-in>` (under the emulator when cross-compiling).
# The tests are those `rokhost validate --list` names when CTest starts, those matching INCLUDE
# (when given) and not EXCLUDE; a test the validator skips shows as skipped. The host is the
# build's own rokhost in the source tree, rok::rokhost from an installed SDK.
set(ROK_VALIDATION_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/RokValidation.cmake)
function(rok_add_validation target)
  cmake_parse_arguments(CHECK "" "INCLUDE;EXCLUDE;STRICTNESS" "" ${ARGN})
  if(TARGET rokhost)
    set(host rokhost)
  elseif(TARGET rok::rokhost)
    set(host rok::rokhost)
  else()
    message(FATAL_ERROR "rok_add_validation(${target}): no reference host (rok::rokhost) in this SDK")
  endif()
  set(run "")
  if(CMAKE_CROSSCOMPILING)
    if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
      message(WARNING "rok_add_validation(${target}): the host cannot run here (no emulator, "
        "such as Wine for a Windows SDK): no validation tests")
      return()
    endif()
    set(run ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  set(options "")
  if(CHECK_STRICTNESS)
    set(options --strictness ${CHECK_STRICTNESS})
  endif()
  # CTest reads this file when it starts: it asks the host for its tests and adds one each.
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_validation.cmake)
  file(GENERATE OUTPUT ${script} CONTENT "set(ROK_TARGET [==[${target}]==])
set(ROK_RUN [==[${run}]==])
set(ROK_HOST [==[$<TARGET_FILE:${host}>]==])
set(ROK_PLUGIN [==[$<TARGET_FILE:${target}>]==])
set(ROK_OPTIONS [==[${options}]==])
set(ROK_INCLUDE [==[${CHECK_INCLUDE}]==])
set(ROK_EXCLUDE [==[${CHECK_EXCLUDE}]==])
set(ROK_WORK [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_validation]==])
include([==[${ROK_VALIDATION_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
