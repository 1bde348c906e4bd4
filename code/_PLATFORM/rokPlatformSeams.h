// rokPlatformSeams.h: test-only controls of the platform layer (built with ROK_PLATFORM_SEAMS).
// They let a test make a chosen allocation, lock, replace or copy fail, and fix the local time.
// The product library never contains them.
#ifndef ROK_PLATFORM_SEAMS_H
#define ROK_PLATFORM_SEAMS_H

#include "rokPlatform.h"

// Makes the n-th GlobalAlloc from now fail (1: the next one); 0 cancels.
void rokPlatform_FailAllocation(int n);
// Makes the n-th GlobalAlloc from now and every one after it fail; 0 cancels.
void rokPlatform_FailAllocationsFrom(int n);
// Whether the allocation being made now is the one planned to fail: GlobalAlloc asks, and a
// test build's own allocator may ask too, so that one count covers every allocation.
bool rokPlatform_AllocationShouldFail();
// How many allocation failures the current plan has injected so far.
int rokPlatform_InjectedFailures();
// Makes the n-th GlobalLock from now fail; 0 cancels.
void rokPlatform_FailLock(int n);
// Makes the n-th MoveFileExA from now fail; 0 cancels.
void rokPlatform_FailReplace(int n);
// Makes the n-th read or write of a file copy from now fail (the layer's own copy); 0 cancels.
void rokPlatform_FailCopyRead(int n);
void rokPlatform_FailCopyWrite(int n);
// How many global blocks are live in the layer of our own; -1 on Windows, which keeps its own.
int rokPlatform_LiveBlockCount();
// Fixes GetLocalTime to *time; null goes back to the real clock.
void rokPlatform_SetClock(const SYSTEMTIME* time);

#endif  // ROK_PLATFORM_SEAMS_H
