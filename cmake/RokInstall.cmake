# Installs the SDK: the framework's public headers and its sources (with the platform layer,
# which is no public header), the host interface, the stand-in host libraries, the reference
# host, and the CMake package rokSDK with rok_add_plugin.
#   cmake --install build/default --prefix PREFIX
# then, in any project: find_package(rokSDK CONFIG REQUIRED) with PREFIX on CMAKE_PREFIX_PATH.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
set(ROK_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/rokSDK)

install(FILES
  code/_INCLUDE/rokQModule.h code/_INCLUDE/rokQObjClass.h code/_INCLUDE/rokExport.h code/_INCLUDE/rokTypes.h
  code/_ENGINE/qvApi.h code/_ENGINE/qvKernel.h code/_ENGINE/qvEffect.h code/_ENGINE/qvMemLeak.h
  code/_ENGINE/qvObj.h code/_ENGINE/qvWorld.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/rok)
# The framework's sources, which rok_add_plugin compiles into each plug-in, with the platform
# layer's private headers: its Windows names and its test seams (rok_add_plugin's TEST_SEAM).
install(FILES ${ROK_FRAMEWORK_SOURCES} ${ROK_PLATFORM_SOURCES}
  code/_PLATFORM/rokPlatform.h code/_PLATFORM/rokPlatformSeams.h
  DESTINATION ${CMAKE_INSTALL_DATADIR}/rokSDK/src)
install(FILES scenes/sample.scene DESTINATION ${CMAKE_INSTALL_DATADIR}/rokSDK/scenes)
# The Windows toolchains, and for the MSVC-ABI one its wrapper headers and startup layer.
install(FILES cmake/toolchain-mingw-i686.cmake cmake/toolchain-msvc-i686.cmake DESTINATION ${ROK_PACKAGE_DIR})
install(DIRECTORY cmake/msvc/include DESTINATION ${ROK_PACKAGE_DIR}/msvc)
install(FILES code/_PLATFORM/msvc/rokStartup.h code/_PLATFORM/msvc/rokRuntime.cpp code/_PLATFORM/msvc/rokAtExit.cpp
  code/_PLATFORM/msvc/rokDllEntry.cpp code/_PLATFORM/msvc/rokDefaultDllMain.cpp code/_PLATFORM/msvc/rokExeEntry.cpp
  DESTINATION ${CMAKE_INSTALL_DATADIR}/rokSDK/src/msvc)

set(ROK_INSTALLED_TARGETS qvKernel qvEffect qvMemLeak qvObj qvWorld rok_host)
if(TARGET rokhost)
  list(APPEND ROK_INSTALLED_TARGETS rokhost)
endif()
install(TARGETS ${ROK_INSTALLED_TARGETS} EXPORT rokSDKTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The project's own plug-ins, as samples to run.
install(TARGETS tul_lamp1 sample_glow LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/rok/plugins
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT rokSDKTargets NAMESPACE rok:: DESTINATION ${ROK_PACKAGE_DIR})

configure_package_config_file(cmake/rokSDKConfig.cmake.in ${CMAKE_BINARY_DIR}/rokSDKConfig.cmake
  INSTALL_DESTINATION ${ROK_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/rokSDKConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/rokSDKConfig.cmake ${CMAKE_BINARY_DIR}/rokSDKConfigVersion.cmake
  cmake/RokPlugin.cmake DESTINATION ${ROK_PACKAGE_DIR})
