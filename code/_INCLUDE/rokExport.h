// rokExport.h: the one macro that marks the framework's exported classes and functions.
// A plug-in exports the framework classes whole and its factory; everything else it builds
// stays hidden (plug-ins compile with hidden visibility). Include the standard headers a unit
// needs before this one, so that no standard type information is exported with it.
#ifndef ROK_EXPORT_H
#define ROK_EXPORT_H

#if defined(ROK_STATIC)
#define ROK_EXPORT
#elif defined(_WIN32)
#if defined(ROK_BUILDING_PLUGIN)
#define ROK_EXPORT __declspec(dllexport)
#else
#define ROK_EXPORT __declspec(dllimport)
#endif
#else
#define ROK_EXPORT __attribute__((visibility("default")))
#endif

#endif  // ROK_EXPORT_H
