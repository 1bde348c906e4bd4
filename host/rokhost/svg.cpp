// Each light is a circle of its radius in its colour (bytes A R G B, most significant first),
// labelled with its serial; non-local lights have a dashed ring and "non-local" in the label.
#include "svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "qvStandin.h"

bool writeLightsSvg(const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        error = "cannot write picture '" + path + "'";
        return false;
    }
    int32_t count = qvEffect_LightCount();
    int64_t firstSerial = qvEffect_LightsMade() - count + 1;
    double minX = -10, maxX = 10, minZ = -10, maxZ = 10;
    for (int32_t i = 0; i < count; ++i) {
        const qvLight& light = *qvEffect_LightAt(i);
        double r = std::isfinite(light.radius) ? std::fabs(light.radius) : 0.0;
        double x = light.position[0], z = light.position[2];
        if (!std::isfinite(x) || !std::isfinite(z)) continue;
        minX = std::min(minX, x - r), maxX = std::max(maxX, x + r);
        minZ = std::min(minZ, z - r), maxZ = std::max(maxZ, z + r);
    }
    const double size = 800.0, margin = 40.0;
    double scale = (size - 2 * margin) / std::max(maxX - minX, maxZ - minZ);
    auto toX = [&](double x) { return margin + (x - minX) * scale; };
    auto toY = [&](double z) { return margin + (maxZ - z) * scale; };  // z grows up the page

    std::fprintf(file,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                 "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"12\">\n"
                 "<rect width=\"100%%\" height=\"100%%\" fill=\"#15171c\"/>\n"
                 "<text x=\"8\" y=\"18\" fill=\"#cccccc\">%d light(s) seen from above: x to the right, "
                 "z up; dashed ring: non-local</text>\n",
                 size, size, size, size, count);
    if (minX < 0 && maxX > 0)
        std::fprintf(file, "<line x1=\"%.1f\" y1=\"0\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"#333a44\"/>\n", toX(0),
                     toX(0), size);
    if (minZ < 0 && maxZ > 0)
        std::fprintf(file, "<line x1=\"0\" y1=\"%.1f\" x2=\"%.0f\" y2=\"%.1f\" stroke=\"#333a44\"/>\n", toY(0),
                     size, toY(0));
    for (int32_t i = 0; i < count; ++i) {
        const qvLight& light = *qvEffect_LightAt(i);
        double x = light.position[0], z = light.position[2];
        if (!std::isfinite(x) || !std::isfinite(z)) continue;
        double r = std::isfinite(light.radius) ? std::fabs(light.radius) * scale : 0.0;
        unsigned red = (light.color >> 16) & 0xFF, green = (light.color >> 8) & 0xFF, blue = light.color & 0xFF;
        double alpha = ((light.color >> 24) & 0xFF) / 255.0;
        bool nonLocal = (light.entity[1] & 0x00100000u) != 0;
        std::fprintf(file,
                     "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\" fill=\"rgb(%u,%u,%u)\" fill-opacity=\"%.2f\" "
                     "stroke=\"rgb(%u,%u,%u)\" stroke-width=\"2\"%s/>\n",
                     toX(x), toY(z), std::max(r, 2.0), red, green, blue, 0.15 + 0.35 * alpha, red, green, blue,
                     nonLocal ? " stroke-dasharray=\"6 4\"" : "");
        std::fprintf(file, "<text x=\"%.1f\" y=\"%.1f\" fill=\"#ffffff\" text-anchor=\"middle\">#%lld%s</text>\n",
                     toX(x), toY(z) + 4, static_cast<long long>(firstSerial + i), nonLocal ? " non-local" : "");
    }
    std::fprintf(file, "</svg>\n");
    bool ok = std::ferror(file) == 0;
    if (std::fclose(file) != 0) ok = false;
    if (!ok) error = "cannot write picture '" + path + "'";
    return ok;
}
