# Read by the Windows toolchain files. In the source tree it does nothing (the build sets its
# own Wine runner). Installed beside a Windows SDK's package (PREFIX/<target>/lib/cmake/rokSDK/),
# it makes that SDK the one find_package(rokSDK) finds, whatever else the prefix holds, and,
# where Wine is installed, runs the build's Windows programs under it (the SDK's wine-run.sh,
# with a Wine prefix in the build folder), so that a plug-in project's tests run rokhost.exe.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/rokSDKConfig.cmake)
  get_filename_component(ROK_SDK_ROOT ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
  list(APPEND CMAKE_FIND_ROOT_PATH ${ROK_SDK_ROOT})
  if(NOT rokSDK_DIR)
    set(rokSDK_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE PATH "The rokSDK package of this toolchain" FORCE)
  endif()
  find_program(ROK_WINE NAMES wine)
  if(ROK_WINE AND EXISTS ${ROK_SDK_ROOT}/bin/wine-run.sh)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ROK_SDK_ROOT}/bin/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
  endif()
endif()
