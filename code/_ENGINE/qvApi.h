// qvApi.h: linkage of the host engine's functions, one macro per host library. The host
// libraries define their functions; a plug-in only imports them and never contains one.
#ifndef QV_API_H
#define QV_API_H

#if defined(_WIN32)
#define QV_EXPORTED __declspec(dllexport)
#define QV_IMPORTED __declspec(dllimport)
#else
#define QV_EXPORTED __attribute__((visibility("default")))
#define QV_IMPORTED __attribute__((visibility("default")))
#endif

#if defined(QV_BUILDING_KERNEL)
#define QV_KERNEL_API QV_EXPORTED
#else
#define QV_KERNEL_API QV_IMPORTED
#endif
#if defined(QV_BUILDING_EFFECT)
#define QV_EFFECT_API QV_EXPORTED
#else
#define QV_EFFECT_API QV_IMPORTED
#endif
#if defined(QV_BUILDING_MEMLEAK)
#define QV_MEMLEAK_API QV_EXPORTED
#else
#define QV_MEMLEAK_API QV_IMPORTED
#endif
#if defined(QV_BUILDING_OBJ)
#define QV_OBJ_API QV_EXPORTED
#else
#define QV_OBJ_API QV_IMPORTED
#endif

#endif  // QV_API_H
