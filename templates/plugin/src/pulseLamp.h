// pulseLamp.h: a plug-in class of the engine, made from the SDK's template. Its custom class
// spawns one light for each dynamic instance, at the instance's position raised by `lift`.
// The host owns the class object that CreateObjClass returns and deletes it through its
// virtual destructor; the class exports nothing of its own.
#ifndef PULSE_LAMP_H
#define PULSE_LAMP_H

#include <cstdint>

#include "rokQObjClass.h"

class pulseLampClass : public rokCustomClass {
public:
    pulseLampClass();
    pulseLampClass(const pulseLampClass&) = delete;
    pulseLampClass& operator=(const pulseLampClass&) = delete;

    // Slot 30: one light for the instance's float array (elements 0 to 2 are its position).
    rokLong CreateCustomDynamic(float* const instance) override;

    float lift;     // added to the position's height
    int32_t beats;  // the light's duration, in the host's units
    uint32_t tint;  // the light's colour, bytes A R G B
};

// The library's factory: a new class, or null when no memory is left. Owned by the caller.
extern "C" ROK_EXPORT rokCustomClass* CreateObjClass();

#endif  // PULSE_LAMP_H
