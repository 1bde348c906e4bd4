// svg.h: a picture of the lights the effect library holds, seen from above (x against z).
#ifndef ROK_SVG_H
#define ROK_SVG_H

#include <string>

// Writes the picture to path; false with a message when the file cannot be written.
bool writeLightsSvg(const std::string& path, std::string& error);

#endif  // ROK_SVG_H
