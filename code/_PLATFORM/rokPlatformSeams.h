// rokPlatformSeams.h: test-only controls of the platform layer (built with ROK_PLATFORM_SEAMS).
// They let a test make a chosen allocation, lock, replace or copy fail, and fix the local time.
// The product library never contains them; a plug-in's test-only build exports them, so that
// a host can reach them by their plain C names.
#ifndef ROK_PLATFORM_SEAMS_H
#define ROK_PLATFORM_SEAMS_H

#include "rokExport.h"
#include "rokPlatform.h"

extern "C" {

// Makes the n-th GlobalAlloc from now fail (1: the next one); 0 cancels.
ROK_EXPORT void rokPlatform_FailAllocation(int n);
// Makes the n-th GlobalAlloc from now and every one after it fail; 0 cancels.
ROK_EXPORT void rokPlatform_FailAllocationsFrom(int n);
// Whether the allocation being made now is the one planned to fail: GlobalAlloc asks, and a
// test build's own allocator may ask too, so that one count covers every allocation.
ROK_EXPORT bool rokPlatform_AllocationShouldFail();
// How many allocation failures the current plan has injected so far.
ROK_EXPORT int rokPlatform_InjectedFailures();
// Makes the n-th GlobalLock from now fail; 0 cancels.
ROK_EXPORT void rokPlatform_FailLock(int n);
// Makes the n-th MoveFileExA from now fail; 0 cancels.
ROK_EXPORT void rokPlatform_FailReplace(int n);
// Makes the n-th read or write of a file copy from now fail (the layer's own copy); 0 cancels.
ROK_EXPORT void rokPlatform_FailCopyRead(int n);
ROK_EXPORT void rokPlatform_FailCopyWrite(int n);
// Makes the n-th flush of a replaced file's data to the disk from now fail; 0 cancels.
ROK_EXPORT void rokPlatform_FailFlush(int n);
// How many folders MOVEFILE_WRITE_THROUGH has synced so far; -1 on Windows, where the system
// does it.
ROK_EXPORT int rokPlatform_FolderSyncCount();
// How many global blocks are live in the layer of our own; -1 on Windows, which keeps its own.
ROK_EXPORT int rokPlatform_LiveBlockCount();
// Fixes GetLocalTime to *time; null goes back to the real clock.
ROK_EXPORT void rokPlatform_SetClock(const SYSTEMTIME* time);

}  // extern "C"

#endif  // ROK_PLATFORM_SEAMS_H
