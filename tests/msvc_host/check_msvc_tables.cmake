# Reads the MSVC-ABI plug-in DLL's export and import tables with llvm-readobj and holds them
# to what the engine links: every framework member under its MSVC-decorated name, the factory
# under its plain name, nothing of the plug-in's own class or of the platform layer; imports
# exactly the host functions from the five host libraries, and only msvcrt.dll and
# kernel32.dll besides.  cmake -DREADOBJ=... -DDLL=... -P check_msvc_tables.cmake
cmake_policy(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/read_coff_tables.cmake)
rok_read_coff_tables(${DLL} table)

list(LENGTH table_exports export_count)
message(STATUS "${DLL}: ${export_count} exports; imports from ${table_dlls}")
set(failures "")

set(expected_exports
  CreateObjClass
  ?TrackedAlloc@@YAPAXIPBDH@Z ?TrackedFree@@YAXPAX@Z
  # rokParam
  ??0rokParam@@QAE@PBDPAHH@Z ??0rokParam@@QAE@PBDPAMH@Z ??0rokParam@@QAE@PBDPAIH@Z
  ??0rokParam@@QAE@PBDPADH@Z ??0rokParam@@QAE@PBDHPAXH@Z ??1rokParam@@UAE@XZ
  ?GetValueText@rokParam@@QAEXPAD@Z ??_7rokParam@@6B@
  # rokModuleClass
  ??0rokModuleClass@@QAE@XZ ??0rokModuleClass@@QAE@ABV0@@Z ??4rokModuleClass@@QAEAAV0@ABV0@@Z
  ??1rokModuleClass@@UAE@XZ ??_7rokModuleClass@@6B@
  ?AddParam@rokModuleClass@@UAEXPAVrokParam@@@Z ?SortParams@rokModuleClass@@UAEXXZ
  ?SetModule@rokModuleClass@@UAEXPAD@Z ?GetModule@rokModuleClass@@UAEPADXZ
  ?AddRef@rokModuleClass@@UAEXXZ ?Release@rokModuleClass@@UAEXXZ ?GetRefCount@rokModuleClass@@UAEHXZ
  ?GetParam@rokModuleClass@@UAEPAVrokParam@@PAD@Z ?GetParam@rokModuleClass@@UAEPAVrokParam@@H@Z
  ?PrintParams@rokModuleClass@@UAEXXZ ?Create@rokModuleClass@@UAEJXZ
  ?Setup@rokModuleClass@@UAEXPAD00PAV1@@Z ?GetName@rokModuleClass@@UAEPADXZ
  ?GetNext@rokModuleClass@@UAEPAV1@XZ ?SetNext@rokModuleClass@@UAEXPAV1@@Z
  ?PrintComments@rokModuleClass@@UAEXPAU_iobuf@@@Z ?Save@rokModuleClass@@UAEHPAD@Z
  ?Backup@rokModuleClass@@UAEHXZ ?backup_file@rokModuleClass@@UAEHPAD@Z
  # rokObjClass
  ??0rokObjClass@@QAE@XZ ??0rokObjClass@@QAE@ABV0@@Z ??4rokObjClass@@QAEAAV0@ABV0@@Z
  ??1rokObjClass@@UAE@XZ ??_7rokObjClass@@6B@
  ?AddRef@rokObjClass@@UAEXXZ ?Release@rokObjClass@@UAEXXZ ?Create@rokObjClass@@UAEJXZ
  ?CreateObj@rokObjClass@@UAEPAVrokObj@@XZ ?Identify@rokObjClass@@UAEHPAD@Z
  ?LoadData@rokObjClass@@UAEXPAE@Z ?PrintInfo@rokObjClass@@UAEXXZ ?SaveData@rokObjClass@@UAEXPAE@Z
  ?ParamChanged@rokObjClass@@UAEXPAVrokParam@@@Z ?GetDataSize@rokObjClass@@UAEKXZ
  ?GetClassID@rokObjClass@@UAEKXZ ?SetClassID@rokObjClass@@UAEXK@Z
  # rokCustomClass
  ??0rokCustomClass@@QAE@XZ ??0rokCustomClass@@QAE@ABV0@@Z ??4rokCustomClass@@QAEAAV0@ABV0@@Z
  ??1rokCustomClass@@UAE@XZ ??_7rokCustomClass@@6B@ ?Identify@rokCustomClass@@UAEHPAD@Z
  ?CreateCustomStatic@rokCustomClass@@UAEJPAUrokQEntityRef@@PAX@Z
  ?CreateCustomDynamic@rokCustomClass@@UAEJQAM@Z
  # rokObj
  ??0rokObj@@QAE@PAVrokObjClass@@@Z ??0rokObj@@QAE@ABV0@@Z ??4rokObj@@QAEAAV0@ABV0@@Z
  ??1rokObj@@UAE@XZ ??_7rokObj@@6B@
  ?GetName@rokObj@@UAEPADXZ ?GetClass@rokObj@@UAEPAVrokObjClass@@XZ
  ?LoadData@rokObj@@UAEXPAPAE@Z ?SaveData@rokObj@@UAEXPAPAE@Z ?GetDataSize@rokObj@@UAEKXZ
  ?LoadData_2@rokObj@@UAEXPAPAE@Z ?SaveData_2@rokObj@@UAEXPAPAE@Z ?GetDataSize_2@rokObj@@UAEKXZ)
foreach(name IN LISTS expected_exports)
  if(NOT name IN_LIST table_exports)
    list(APPEND failures "not exported: ${name}")
  endif()
endforeach()
foreach(name IN LISTS table_exports)
  if(name MATCHES "tulLamp1Class|Global|rokPlatform|rokStartup|CreateCustomDynamicEvent|_Z")
    list(APPEND failures "exported but must stay inside: ${name}")
  endif()
endforeach()

set(expected_qvkernel.dll rokConsole_Print)
set(expected_qveffect.dll rokQEffect_OmniLight)
set(expected_qvmemleak.dll rokMemLeak_Alloc rokMemLeak_AllocFailed rokMemLeak_Free)
set(expected_qvobj.dll rokQObj_AllocVar rokQObj_GetVar rokQObj_SetVar)
set(expected_qvworld.dll ?CreateCustomDynamicEvent@rokCustomClass@@UAEJQAM@Z)
foreach(dll qvkernel.dll qveffect.dll qvmemleak.dll qvobj.dll qvworld.dll)
  set(got ${table_imports_${dll}})
  list(SORT got)
  set(want ${expected_${dll}})
  list(SORT want)
  if(NOT got STREQUAL want)
    list(APPEND failures "imports from ${dll}: '${got}'; expected exactly '${want}'")
  endif()
endforeach()
foreach(dll IN LISTS table_dlls)
  message(STATUS "  ${dll}: ${table_imports_${dll}}")
  if(NOT dll MATCHES "^(qvkernel|qveffect|qvmemleak|qvobj|qvworld|kernel32|msvcrt)\\.dll$")
    list(APPEND failures "depends on ${dll}: only the host libraries, msvcrt.dll and kernel32.dll")
  endif()
endforeach()

if(failures)
  string(REPLACE ";" "\n  " text "${failures}")
  message(FATAL_ERROR "DLL tables of ${DLL}:\n  ${text}")
endif()
message(STATUS "DLL tables hold: every decorated name exported, host imports exact")
