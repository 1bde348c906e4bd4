// qvWorld.h: the host's world library. Its one service is the body of
// rokCustomClass::CreateCustomDynamicEvent, declared with the class in rokQObjClass.h;
// a plug-in imports that member and never defines it.
#ifndef QV_WORLD_H
#define QV_WORLD_H

#include "rokQObjClass.h"

#endif  // QV_WORLD_H
