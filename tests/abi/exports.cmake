# What a plug-in DLL built on the framework exports and imports, in both C++ ABIs: the one list
# that the DLL-table check (check_dll_tables.cmake, mingw and MSVC-ABI builds) and the MSVC
# build's slot host (its expected table of each class) read.
#
# ROK_ABI_EXPORTS, four fields a row: the class ("-" for a free function), the slot in the
# engine's numbering ("-" for a member outside the table), the MSVC-decorated name and the
# Itanium name ("-" where an ABI has no such export: MSVC exports no deleting destructor, the
# engine's slot 0). A class's rows with slots are the table entries it defines itself; a
# derived class's table is its base's with those entries replaced.
set(ROK_ABI_EXPORTS
  # The factory and the tracked allocation.
  - - CreateObjClass CreateObjClass
  - - ?TrackedAlloc@@YAPAXIPBDH@Z _Z12TrackedAllocjPKci
  - - ?TrackedFree@@YAXPAX@Z _Z11TrackedFreePv
  # rokParam
  rokParam - ??0rokParam@@QAE@PBDPAHH@Z _ZN8rokParamC1EPKcPii
  rokParam - ??0rokParam@@QAE@PBDPAMH@Z _ZN8rokParamC1EPKcPfi
  rokParam - ??0rokParam@@QAE@PBDPAIH@Z _ZN8rokParamC1EPKcPji
  rokParam - ??0rokParam@@QAE@PBDPADH@Z _ZN8rokParamC1EPKcPci
  rokParam - ??0rokParam@@QAE@PBDHPAXH@Z _ZN8rokParamC1EPKciPvi
  rokParam - ??1rokParam@@UAE@XZ _ZN8rokParamD1Ev
  rokParam - - _ZN8rokParamD0Ev
  rokParam - ?GetValueText@rokParam@@QAEXPAD@Z _ZN8rokParam12GetValueTextEPc
  rokParam - ??_7rokParam@@6B@ _ZTV8rokParam
  # rokModuleClass
  rokModuleClass - ??0rokModuleClass@@QAE@XZ _ZN14rokModuleClassC1Ev
  rokModuleClass - ??0rokModuleClass@@QAE@ABV0@@Z _ZN14rokModuleClassC1ERKS_
  rokModuleClass - ??4rokModuleClass@@QAEAAV0@ABV0@@Z _ZN14rokModuleClassaSERKS_
  rokModuleClass - ??1rokModuleClass@@UAE@XZ _ZN14rokModuleClassD1Ev
  rokModuleClass - - _ZN14rokModuleClassD0Ev
  rokModuleClass - ??_7rokModuleClass@@6B@ _ZTV14rokModuleClass
  rokModuleClass 1 ?AddParam@rokModuleClass@@UAEXPAVrokParam@@@Z _ZN14rokModuleClass8AddParamEP8rokParam
  rokModuleClass 2 ?SortParams@rokModuleClass@@UAEXXZ _ZN14rokModuleClass10SortParamsEv
  rokModuleClass 3 ?SetModule@rokModuleClass@@UAEXPAD@Z _ZN14rokModuleClass9SetModuleEPc
  rokModuleClass 4 ?GetModule@rokModuleClass@@UAEPADXZ _ZN14rokModuleClass9GetModuleEv
  rokModuleClass 5 ?AddRef@rokModuleClass@@UAEXXZ _ZN14rokModuleClass6AddRefEv
  rokModuleClass 6 ?Release@rokModuleClass@@UAEXXZ _ZN14rokModuleClass7ReleaseEv
  rokModuleClass 7 ?GetRefCount@rokModuleClass@@UAEHXZ _ZN14rokModuleClass11GetRefCountEv
  rokModuleClass 8 ?GetParam@rokModuleClass@@UAEPAVrokParam@@PAD@Z _ZN14rokModuleClass8GetParamEPc
  rokModuleClass 9 ?GetParam@rokModuleClass@@UAEPAVrokParam@@H@Z _ZN14rokModuleClass8GetParamEi
  rokModuleClass 10 ?PrintParams@rokModuleClass@@UAEXXZ _ZN14rokModuleClass11PrintParamsEv
  rokModuleClass 11 ?Create@rokModuleClass@@UAEJXZ _ZN14rokModuleClass6CreateEv
  rokModuleClass 12 ?Setup@rokModuleClass@@UAEXPAD00PAV1@@Z _ZN14rokModuleClass5SetupEPcS0_S0_PS_
  rokModuleClass 13 ?GetName@rokModuleClass@@UAEPADXZ _ZN14rokModuleClass7GetNameEv
  rokModuleClass 14 ?GetNext@rokModuleClass@@UAEPAV1@XZ _ZN14rokModuleClass7GetNextEv
  rokModuleClass 15 ?SetNext@rokModuleClass@@UAEXPAV1@@Z _ZN14rokModuleClass7SetNextEPS_
  rokModuleClass 16 ?PrintComments@rokModuleClass@@UAEXPAU_iobuf@@@Z _ZN14rokModuleClass13PrintCommentsEP6_iobuf
  rokModuleClass 17 ?Save@rokModuleClass@@UAEHPAD@Z _ZN14rokModuleClass4SaveEPc
  rokModuleClass 18 ?Backup@rokModuleClass@@UAEHXZ _ZN14rokModuleClass6BackupEv
  rokModuleClass 19 ?backup_file@rokModuleClass@@UAEHPAD@Z _ZN14rokModuleClass11backup_fileEPc
  # rokObjClass
  rokObjClass - ??0rokObjClass@@QAE@XZ _ZN11rokObjClassC1Ev
  rokObjClass - ??0rokObjClass@@QAE@ABV0@@Z _ZN11rokObjClassC1ERKS_
  rokObjClass - ??4rokObjClass@@QAEAAV0@ABV0@@Z _ZN11rokObjClassaSERKS_
  rokObjClass - ??1rokObjClass@@UAE@XZ _ZN11rokObjClassD1Ev
  rokObjClass - - _ZN11rokObjClassD0Ev
  rokObjClass - ??_7rokObjClass@@6B@ _ZTV11rokObjClass
  rokObjClass 5 ?AddRef@rokObjClass@@UAEXXZ _ZN11rokObjClass6AddRefEv
  rokObjClass 6 ?Release@rokObjClass@@UAEXXZ _ZN11rokObjClass7ReleaseEv
  rokObjClass 11 ?Create@rokObjClass@@UAEJXZ _ZN11rokObjClass6CreateEv
  rokObjClass 20 ?CreateObj@rokObjClass@@UAEPAVrokObj@@XZ _ZN11rokObjClass9CreateObjEv
  rokObjClass 21 ?Identify@rokObjClass@@UAEHPAD@Z _ZN11rokObjClass8IdentifyEPc
  rokObjClass 22 ?LoadData@rokObjClass@@UAEXPAE@Z _ZN11rokObjClass8LoadDataEPh
  rokObjClass 23 ?PrintInfo@rokObjClass@@UAEXXZ _ZN11rokObjClass9PrintInfoEv
  rokObjClass 24 ?SaveData@rokObjClass@@UAEXPAE@Z _ZN11rokObjClass8SaveDataEPh
  rokObjClass 25 ?ParamChanged@rokObjClass@@UAEXPAVrokParam@@@Z _ZN11rokObjClass12ParamChangedEP8rokParam
  rokObjClass 26 ?GetDataSize@rokObjClass@@UAEKXZ _ZN11rokObjClass11GetDataSizeEv
  rokObjClass 27 ?GetClassID@rokObjClass@@UAEKXZ _ZN11rokObjClass10GetClassIDEv
  rokObjClass 28 ?SetClassID@rokObjClass@@UAEXK@Z _ZN11rokObjClass10SetClassIDEm
  # rokCustomClass
  rokCustomClass - ??0rokCustomClass@@QAE@XZ _ZN14rokCustomClassC1Ev
  rokCustomClass - ??0rokCustomClass@@QAE@ABV0@@Z _ZN14rokCustomClassC1ERKS_
  rokCustomClass - ??4rokCustomClass@@QAEAAV0@ABV0@@Z _ZN14rokCustomClassaSERKS_
  rokCustomClass - ??1rokCustomClass@@UAE@XZ _ZN14rokCustomClassD1Ev
  rokCustomClass - - _ZN14rokCustomClassD0Ev
  rokCustomClass - ??_7rokCustomClass@@6B@ _ZTV14rokCustomClass
  rokCustomClass 21 ?Identify@rokCustomClass@@UAEHPAD@Z _ZN14rokCustomClass8IdentifyEPc
  rokCustomClass 29 ?CreateCustomStatic@rokCustomClass@@UAEJPAUrokQEntityRef@@PAX@Z _ZN14rokCustomClass18CreateCustomStaticEP13rokQEntityRefPv
  rokCustomClass 30 ?CreateCustomDynamic@rokCustomClass@@UAEJQAM@Z _ZN14rokCustomClass19CreateCustomDynamicEPf
  # rokObj
  rokObj - ??0rokObj@@QAE@PAVrokObjClass@@@Z _ZN6rokObjC1EP11rokObjClass
  rokObj - ??0rokObj@@QAE@ABV0@@Z _ZN6rokObjC1ERKS_
  rokObj - ??4rokObj@@QAEAAV0@ABV0@@Z _ZN6rokObjaSERKS_
  rokObj - ??1rokObj@@UAE@XZ _ZN6rokObjD1Ev
  rokObj - - _ZN6rokObjD0Ev
  rokObj - ??_7rokObj@@6B@ _ZTV6rokObj
  rokObj 1 ?GetName@rokObj@@UAEPADXZ _ZN6rokObj7GetNameEv
  rokObj 2 ?GetClass@rokObj@@UAEPAVrokObjClass@@XZ _ZN6rokObj8GetClassEv
  rokObj 3 ?LoadData@rokObj@@UAEXPAPAE@Z _ZN6rokObj8LoadDataEPPh
  rokObj 4 ?SaveData@rokObj@@UAEXPAPAE@Z _ZN6rokObj8SaveDataEPPh
  rokObj 5 ?GetDataSize@rokObj@@UAEKXZ _ZN6rokObj11GetDataSizeEv
  rokObj 6 ?LoadData_2@rokObj@@UAEXPAPAE@Z _ZN6rokObj10LoadData_2EPPh
  rokObj 7 ?SaveData_2@rokObj@@UAEXPAPAE@Z _ZN6rokObj10SaveData_2EPPh
  rokObj 8 ?GetDataSize_2@rokObj@@UAEKXZ _ZN6rokObj13GetDataSize_2Ev)

# ROK_ABI_IMPORTS, five fields a row: the host library, then as above. The plug-in imports
# exactly these from the five host libraries; the one member among them is the world
# library's, in slot 31 of every custom class's table.
set(ROK_ABI_IMPORTS
  qvkernel.dll - - rokConsole_Print rokConsole_Print
  qveffect.dll - - rokQEffect_OmniLight rokQEffect_OmniLight
  qvmemleak.dll - - rokMemLeak_Alloc rokMemLeak_Alloc
  qvmemleak.dll - - rokMemLeak_AllocFailed rokMemLeak_AllocFailed
  qvmemleak.dll - - rokMemLeak_Free rokMemLeak_Free
  qvobj.dll - - rokQObj_AllocVar rokQObj_AllocVar
  qvobj.dll - - rokQObj_GetVar rokQObj_GetVar
  qvobj.dll - - rokQObj_SetVar rokQObj_SetVar
  qvworld.dll rokCustomClass 31 ?CreateCustomDynamicEvent@rokCustomClass@@UAEJQAM@Z
    _ZN14rokCustomClass24CreateCustomDynamicEventEPf)
set(ROK_ABI_HOST_DLLS qvkernel.dll qveffect.dll qvmemleak.dll qvobj.dll qvworld.dll)

# The system's libraries a DLL may import besides, which every player's machine has: the C
# and C++ runtimes are linked in (mingw) or the system's msvcrt.dll (MSVC ABI).
set(ROK_ABI_SYSTEM_DLLS_itanium kernel32.dll msvcrt.dll user32.dll advapi32.dll)
set(ROK_ABI_SYSTEM_DLLS_msvc kernel32.dll msvcrt.dll)

# Names that must stay inside the DLL (a regular expression over every export): the plug-in's
# own class, the library's globals, the platform layer and start-up layer, the world
# library's member, and names of the other ABI.
set(ROK_ABI_INSIDE_itanium "tulLamp1Class|Global|rokPlatform|rokStartup|CreateCustomDynamicEvent|@")
set(ROK_ABI_INSIDE_msvc "tulLamp1Class|Global|rokPlatform|rokStartup|CreateCustomDynamicEvent|_Z")

# The fewest exports of a DLL that exports the framework classes whole (mingw: with their type
# information and every constructor and destructor variant).
set(ROK_ABI_MIN_EXPORTS_itanium 91)
