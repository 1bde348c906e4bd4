// The omni-light plug-in: factory, class and load notification.
#include <cstddef>
#include <cstdint>
#include <new>

#if defined(_WIN32)
#include "rokPlatform.h"  // the load notification's types
#endif
#include "qvEffect.h"
#include "qvObj.h"
#include "tulLamp1.h"

// The host reads the class at fixed offsets on its 32-bit target.
#if UINTPTR_MAX == 0xFFFFFFFFu
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(tulLamp1Class) == 452 && offsetof(tulLamp1Class, radius) == 424 &&
                  offsetof(tulLamp1Class, height) == 428 &&
                  offsetof(tulLamp1Class, duration) == 432 &&
                  offsetof(tulLamp1Class, fade) == 436 &&
                  offsetof(tulLamp1Class, replicate) == 440 &&
                  offsetof(tulLamp1Class, color) == 444 &&
                  offsetof(tulLamp1Class, non_local) == 448,
              "tulLamp1Class layout");
#pragma GCC diagnostic pop
#endif

namespace {

// Site reported for the class object made by the factory.
constexpr char kFactorySiteFile[] = "code/customs/tulLamp1/tulLamp1.cpp";
constexpr int32_t kFactorySiteLine = 149;

// Names of the shared engine variables, byte for byte.
constexpr char kLocalOnlyName[] = "n_LocalOnly";
constexpr char kCreateClassIdName[] = "n_CusReateClassID";
constexpr char kExplosionIdName[] = "\xF2_ExplosionID";

// Library-wide handles, shared by every class object: those of the latest construction.
rokLong localOnlyVar = -1;
rokLong createClassIdVar = -1;
rokLong explosionIdVar = -1;

}  // namespace

tulLamp1Class::tulLamp1Class()
    : radius(20.0f),
      height(-1.0f),
      duration(1000),
      fade(500),
      replicate(1),
      color(0xFFFFFFFFu),
      non_local(0) {
    // A record that cannot be made leaves an empty entry, which the framework passes over.
    AddParam(new (std::nothrow) rokParam("radius", &radius, -1));
    AddParam(new (std::nothrow) rokParam("height", &height, -1));
    AddParam(new (std::nothrow) rokParam("duration", &duration, -1));
    AddParam(new (std::nothrow) rokParam("fade", &fade, -1));
    AddParam(new (std::nothrow) rokParam("color", &color, -1));
    AddParam(new (std::nothrow) rokParam("replicate", &replicate, -1));
    AddParam(new (std::nothrow) rokParam("non_local", &non_local, -1));

    localOnlyVar = rokQObj_AllocVar(kLocalOnlyName, 0);
    createClassIdVar = rokQObj_AllocVar(kCreateClassIdName, 0);
    explosionIdVar = rokQObj_AllocVar(kExplosionIdName, 0);
}

void tulLamp1Class::AddRef() { ++refCount; }
void tulLamp1Class::Release() {}
rokLong tulLamp1Class::Create() { return rokCustomClass::Create(); }

rokLong tulLamp1Class::CreateCustomDynamic(float* const instance) {
    // A non-local light waits while the world is local-only, unless an explosion asks for it.
    if (non_local != 0 && rokQObj_GetVar(localOnlyVar) != 0 && rokQObj_GetVar(explosionIdVar) == 0)
        return 0;

    const float position[3] = {instance[0] + instance[12], instance[1] + instance[13],
                               instance[2] + instance[14]};
    const float lightHeight = height < 0.0f ? radius : height;

    rokQObj_SetVar(createClassIdVar, static_cast<rokLong>(GetClassID()));
    rokQEntityRef* entity =
        rokQEffect_OmniLight(position, radius, lightHeight, duration, fade, color, replicate);
    rokQObj_SetVar(createClassIdVar, 0);
    if (entity == nullptr) return 0;

    uint32_t* words = rokQEntityWords(entity);
    if (non_local != 0) words[ROK_ENTITY_FLAGS_WORD] |= ROK_ENTITY_NON_LOCAL;
    if (rokQObj_GetVar(localOnlyVar) != 0)
        words[ROK_ENTITY_EXPLOSION_WORD] = static_cast<uint32_t>(rokQObj_GetVar(explosionIdVar));
    return 0;
}

extern "C" rokCustomClass* CreateObjClass() {
    return new (kFactorySiteFile, kFactorySiteLine) tulLamp1Class;
}

#if defined(_WIN32)
// The load notification: success for every notification; nothing to prepare.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
