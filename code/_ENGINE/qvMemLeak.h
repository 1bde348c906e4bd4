// qvMemLeak.h: the host's leak tracker. Declarations only; qvMemLeak defines them.
// The tracker only records: it never allocates or releases a block itself.
#ifndef QV_MEMLEAK_H
#define QV_MEMLEAK_H

#include <cstdint>

#include "qvApi.h"
#include "rokTypes.h"

extern "C" {
// After each successful tracked allocation.
QV_MEMLEAK_API int rokMemLeak_Alloc(void* block, const char* siteFile, int siteLine);
// After each failed tracked allocation, with the requested size.
QV_MEMLEAK_API int rokMemLeak_AllocFailed(rokULong bytes, const char* siteFile, int siteLine);
// Before a block is released, while it is still valid.
QV_MEMLEAK_API int rokMemLeak_Free(void* block);
}

#endif  // QV_MEMLEAK_H
