// qvKernel.h: the host's console. Declarations only; the host library qvKernel defines them.
#ifndef QV_KERNEL_H
#define QV_KERNEL_H

#include <cstdint>

#include "qvApi.h"
#include "rokTypes.h"

extern "C" {
// printf-style output on the host console; the result is ignored by the framework.
QV_KERNEL_API rokLong rokConsole_Print(const char* format, ...);
}

#endif  // QV_KERNEL_H
