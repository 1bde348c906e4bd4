// svg.h: a picture of the lights the effect library holds, seen from above (x against z),
// with axes, a scale bar and a legend.
#ifndef ROK_SVG_H
#define ROK_SVG_H

#include <string>

// The world rectangle a picture shows; without one, the picture fits the lights it holds.
struct SvgExtent {
    double minX, minZ, maxX, maxZ;
};

// Writes the picture to path; false with a message when the file cannot be written.
bool writeLightsSvg(const std::string& path, const SvgExtent* extent, std::string& error);

#endif  // ROK_SVG_H
