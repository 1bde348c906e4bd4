// winnt.h for the MSVC-ABI build: Wine's own winnt.h, whose inline 64-bit Interlocked
// functions for 32-bit x86 take the names of the compiler's builtins. They are renamed here,
// before the header defines them; the library uses none of them.
#pragma once
#define _InterlockedAnd64 rokWine_InterlockedAnd64
#define _InterlockedCompareExchangePointer rokWine_InterlockedCompareExchangePointer
#define _InterlockedExchangeAdd64 rokWine_InterlockedExchangeAdd64
#define _InterlockedExchangePointer rokWine_InterlockedExchangePointer
#define _InterlockedIncrement64 rokWine_InterlockedIncrement64
#define _InterlockedDecrement64 rokWine_InterlockedDecrement64
#define _InterlockedOr64 rokWine_InterlockedOr64
#define _InterlockedXor64 rokWine_InterlockedXor64
#include_next <winnt.h>
