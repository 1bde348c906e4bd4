// A broken plug-in: its factory never gives a class.
#include "rokQObjClass.h"

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() { return nullptr; }
