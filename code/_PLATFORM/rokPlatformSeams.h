// rokPlatformSeams.h: test-only controls of the platform layer (built with ROK_PLATFORM_SEAMS).
// They let a test make a chosen global-memory allocation fail and fix the local time.
// The product library never contains them.
#ifndef ROK_PLATFORM_SEAMS_H
#define ROK_PLATFORM_SEAMS_H

#include "rokPlatform.h"

// Makes the n-th GlobalAlloc from now fail (1: the next one); 0 cancels.
void rokPlatform_FailAllocation(int n);
// Fixes GetLocalTime to *time; null goes back to the real clock.
void rokPlatform_SetClock(const SYSTEMTIME* time);

#endif  // ROK_PLATFORM_SEAMS_H
