// qvObj.h: the host's shared engine variables. Declarations only; qvObj defines them.
// A handle reaches the variable known by that name to the host and every plug-in.
#ifndef QV_OBJ_H
#define QV_OBJ_H

#include <cstdint>

#include "qvApi.h"

extern "C" {
// The handle of the named variable; allocating a name again reaches the same variable.
QV_OBJ_API int32_t rokQObj_AllocVar(const char* name, int32_t value);
QV_OBJ_API void rokQObj_SetVar(int32_t handle, int32_t value);
QV_OBJ_API int32_t rokQObj_GetVar(int32_t handle);
}

#endif  // QV_OBJ_H
