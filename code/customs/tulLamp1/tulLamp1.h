// tulLamp1.h: the omni-light custom class and the library's factory.
// The host owns the class object that CreateObjClass returns and deletes it through its
// virtual destructor. The class is not exported: the host reaches it only through the
// framework classes' slots. Each dynamic instance spawns one light through the host.
#ifndef TUL_LAMP1_H
#define TUL_LAMP1_H

#include <cstdint>

#include "rokQObjClass.h"

class tulLamp1Class : public rokCustomClass {
public:
    tulLamp1Class();
    tulLamp1Class(const tulLamp1Class&) = delete;
    tulLamp1Class& operator=(const tulLamp1Class&) = delete;

    void AddRef() override;     // slot 5: counts up, prints nothing
    void Release() override;    // slot 6: does nothing
    rokLong Create() override;  // slot 11: as rokModuleClass
    // Slot 30. Spawns the light for the instance's float array (at least 15 floats, read
    // only). Always 0.
    rokLong CreateCustomDynamic(float* const instance) override;

    float radius;  // light radius
    float height;  // negative: use the radius
    int32_t duration;
    int32_t fade;
    int32_t replicate;
    uint32_t color;
    int32_t non_local;  // non-zero: held back in local-only mode, flagged in its record
};

// The library's factory: a new omni-light class, or null when no memory is left.
// Owned by the caller (the host).
extern "C" ROK_EXPORT rokCustomClass* CreateObjClass();

#endif  // TUL_LAMP1_H
