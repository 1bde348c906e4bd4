# Installs the SDK: the framework's public headers and its sources (with the platform layer,
# which is no public header), the host interface, the stand-in host libraries, the reference
# host, and the CMake package rokSDK with rok_add_plugin and rok_add_validation.
#   cmake --install build/default --prefix PREFIX
# then, in any project: find_package(rokSDK CONFIG REQUIRED) with PREFIX on CMAKE_PREFIX_PATH.
# The three SDKs share one prefix: the native one fills PREFIX itself, each Windows SDK a folder
# named after its target (PREFIX/i686-w64-mingw32/, PREFIX/i686-pc-windows-msvc/) laid out the
# same way, found through the toolchain file it installs there. Two SDKs of different targets
# that would land in the same folder (a -m32 build over the native one) stop the install.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
if(ROK_MSVC_ABI)
  set(ROK_SDK_TARGET i686-pc-windows-msvc)
elseif(WIN32)
  set(ROK_SDK_TARGET i686-w64-mingw32)
else()
  math(EXPR bits "${CMAKE_SIZEOF_VOID_P} * 8")
  set(ROK_SDK_TARGET "${CMAKE_SYSTEM_NAME} ${bits}-bit")
endif()
if(WIN32)
  set(ROK_SDK_ROOT ${ROK_SDK_TARGET}/)
else()
  set(ROK_SDK_ROOT "")
endif()
set(ROK_SDK_BINDIR ${ROK_SDK_ROOT}${CMAKE_INSTALL_BINDIR})
set(ROK_SDK_LIBDIR ${ROK_SDK_ROOT}${CMAKE_INSTALL_LIBDIR})
set(ROK_SDK_INCLUDEDIR ${ROK_SDK_ROOT}${CMAKE_INSTALL_INCLUDEDIR})
set(ROK_SDK_DATADIR ${ROK_SDK_ROOT}${CMAKE_INSTALL_DATADIR})
set(ROK_PACKAGE_DIR ${ROK_SDK_LIBDIR}/cmake/rokSDK)

# First of all install rules: the package folder names the target of the SDK it holds; an SDK
# of another target there is refused before a file of it is replaced.
file(WRITE ${CMAKE_BINARY_DIR}/rokSDKTarget.txt "${ROK_SDK_TARGET}\n")
install(CODE "
  set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ROK_PACKAGE_DIR}\")
  set(held \"\")
  if(EXISTS \"\${folder}/rokSDKTarget.txt\")
    file(READ \"\${folder}/rokSDKTarget.txt\" held)
    string(STRIP \"\${held}\" held)
  elseif(EXISTS \"\${folder}/rokSDKConfig.cmake\")
    set(held \"an unnamed target (an SDK of an earlier layout)\")
  endif()
  if(held AND NOT held STREQUAL \"${ROK_SDK_TARGET}\")
    message(FATAL_ERROR \"\${folder} holds the rokSDK for \${held}; \"
      \"this one is for ${ROK_SDK_TARGET} and would replace it: install it into another prefix\")
  endif()")

install(FILES
  code/_INCLUDE/rokQModule.h code/_INCLUDE/rokQObjClass.h code/_INCLUDE/rokExport.h code/_INCLUDE/rokTypes.h
  code/_ENGINE/qvApi.h code/_ENGINE/qvKernel.h code/_ENGINE/qvEffect.h code/_ENGINE/qvMemLeak.h
  code/_ENGINE/qvObj.h code/_ENGINE/qvWorld.h
  DESTINATION ${ROK_SDK_INCLUDEDIR}/rok)
# The framework's sources, which rok_add_plugin compiles into each plug-in, with the platform
# layer's private headers: its Windows names and its test seams (rok_add_plugin's TEST_SEAM).
install(FILES ${ROK_FRAMEWORK_SOURCES} ${ROK_PLATFORM_SOURCES}
  code/_PLATFORM/rokPlatform.h code/_PLATFORM/rokPlatformSeams.h
  DESTINATION ${ROK_SDK_DATADIR}/rokSDK/src)
install(FILES scenes/sample.scene DESTINATION ${ROK_SDK_DATADIR}/rokSDK/scenes)
# A Windows SDK's toolchain file, which finds this SDK and runs its programs under Wine, and for
# the MSVC-ABI one its wrapper headers and startup layer.
if(ROK_MSVC_ABI)
  install(FILES cmake/toolchain-msvc-i686.cmake cmake/RokCrossSdk.cmake DESTINATION ${ROK_PACKAGE_DIR})
  install(DIRECTORY cmake/msvc/include DESTINATION ${ROK_PACKAGE_DIR}/msvc)
  install(FILES code/_PLATFORM/msvc/rokStartup.h code/_PLATFORM/msvc/rokRuntime.cpp code/_PLATFORM/msvc/rokAtExit.cpp
    code/_PLATFORM/msvc/rokDllEntry.cpp code/_PLATFORM/msvc/rokDefaultDllMain.cpp code/_PLATFORM/msvc/rokExeEntry.cpp
    DESTINATION ${ROK_SDK_DATADIR}/rokSDK/src/msvc)
elseif(WIN32)
  install(FILES cmake/toolchain-mingw-i686.cmake cmake/RokCrossSdk.cmake DESTINATION ${ROK_PACKAGE_DIR})
endif()

set(ROK_INSTALLED_TARGETS qvKernel qvEffect qvMemLeak qvObj qvWorld rok_host)
if(TARGET rokhost)
  list(APPEND ROK_INSTALLED_TARGETS rokhost)
endif()
install(TARGETS ${ROK_INSTALLED_TARGETS} EXPORT rokSDKTargets
  LIBRARY DESTINATION ${ROK_SDK_LIBDIR}
  ARCHIVE DESTINATION ${ROK_SDK_LIBDIR}
  RUNTIME DESTINATION ${ROK_SDK_BINDIR})
# The project's own plug-ins, as samples to run.
install(TARGETS tul_lamp1 sample_glow LIBRARY DESTINATION ${ROK_SDK_LIBDIR}/rok/plugins
  RUNTIME DESTINATION ${ROK_SDK_BINDIR})
if(ROK_MSVC_HOST_EXE)
  # The MSVC-ABI build's host, made by mingw-w64 (RokMsvcHost.cmake), beside the stand-ins.
  install(PROGRAMS ${ROK_MSVC_HOST_EXE} DESTINATION ${ROK_SDK_BINDIR})
endif()
if(WIN32)
  # What runs the SDK's programs under Wine on the build machine: the toolchain file makes it
  # the emulator of the tests, and an author runs rokhost.exe by hand with it.
  install(PROGRAMS cmake/wine-run.sh DESTINATION ${ROK_SDK_BINDIR})
endif()
install(EXPORT rokSDKTargets NAMESPACE rok:: DESTINATION ${ROK_PACKAGE_DIR})

configure_package_config_file(cmake/rokSDKConfig.cmake.in ${CMAKE_BINARY_DIR}/rokSDKConfig.cmake
  INSTALL_DESTINATION ${ROK_PACKAGE_DIR} PATH_VARS ROK_SDK_BINDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/rokSDKConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/rokSDKConfig.cmake ${CMAKE_BINARY_DIR}/rokSDKConfigVersion.cmake
  ${CMAKE_BINARY_DIR}/rokSDKTarget.txt cmake/RokPlugin.cmake cmake/RokValidation.cmake DESTINATION ${ROK_PACKAGE_DIR})
