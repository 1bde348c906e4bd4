// svg.h: a picture of what a scene left, seen from above (x against z): the lights the effect
// library keeps and the spawns that made none, with axes, a scale bar, a legend and a title.
// It draws what it is given; it reads no host state.
#ifndef ROK_SVG_H
#define ROK_SVG_H

#include <cstdint>
#include <string>
#include <vector>

#include "scene/report.h"

// The world rectangle a picture shows; without one, the picture fits what it holds.
struct SvgExtent {
    double minX, minZ, maxX, maxZ;
};

// Writes the picture of kept (its lights oldest first, numbered from kept.firstSerial(), and
// its lost spawns) to path, titled with title (as the host's own text: the scene and plug-in
// names); false with a message when the file cannot be written.
bool writeLightsSvg(const std::string& path, const scene::KeptLights& kept,
                    const std::string& title, const SvgExtent* extent, std::string& error);

#endif  // ROK_SVG_H
