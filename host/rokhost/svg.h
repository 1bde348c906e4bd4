// svg.h: a picture of lights seen from above (x against z), with axes, a scale bar and a
// legend. It draws the lights it is given; it reads no host state.
#ifndef ROK_SVG_H
#define ROK_SVG_H

#include <cstdint>
#include <string>
#include <vector>

#include "qvStandin.h"

// The world rectangle a picture shows; without one, the picture fits the lights it holds.
struct SvgExtent {
    double minX, minZ, maxX, maxZ;
};

// Writes the picture of lights, oldest first and numbered from firstSerial, to path; false
// with a message when the file cannot be written.
bool writeLightsSvg(const std::string& path, const std::vector<qvLight>& lights,
                    int64_t firstSerial, const SvgExtent* extent, std::string& error);

#endif  // ROK_SVG_H
