// qvObj.h: the host's shared engine variables. Declarations only; qvObj defines them.
// A handle reaches the variable known by that name to the host and every plug-in.
#ifndef QV_OBJ_H
#define QV_OBJ_H

#include <cstdint>

#include "qvApi.h"
#include "rokTypes.h"

extern "C" {
// The handle of the named variable; allocating a name again reaches the same variable.
QV_OBJ_API rokLong rokQObj_AllocVar(const char* name, rokLong value);
QV_OBJ_API void rokQObj_SetVar(rokLong handle, rokLong value);
QV_OBJ_API rokLong rokQObj_GetVar(rokLong handle);
}

#endif  // QV_OBJ_H
