// The lights seen from above: x to the right, z up, in world units. Each light is a circle
// of its radius in its colour (bytes A R G B, most significant first); non-local lights have a
// dashed ring. Axes with ticks, a scale bar and a legend of the colours make two pictures
// comparable, the more so with a fixed extent. Lights that fall on the same spot share one
// label with their count, and labels that would cover one another are moved apart, so that
// stacked lights stay legible.
#include "svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "qvStandin.h"

namespace {

constexpr double kSize = 800.0;  // the picture's width
constexpr double kLeft = 70.0, kRight = 190.0, kTop = 40.0,
                 kBottom = 60.0;                  // room for axes and legend
constexpr double kPlot = kSize - kLeft - kRight;  // the plot area, square
constexpr double kHeight = kTop + kPlot + kBottom;
constexpr int kMostLegendColours = 10;
constexpr double kSameSpot = 10.0;    // pixels: lights this close share one label
constexpr double kCharWidth = 7.0;    // pixels: a wide character of the 12-pixel font
constexpr double kLineHeight = 15.0;  // pixels: one label's height, with a gap
constexpr int kLabelTries = 4;        // places tried above and below a spot for its label

// A tick step of 1, 2 or 5 times a power of ten, giving about six ticks over span.
double tickStep(double span) {
    double raw = span / 6.0;
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (raw <= factor * power) return factor * power;
    return 10.0 * power;
}

// A label's place on the picture.
struct Box {
    double left, top, right, bottom;
    bool overlaps(const Box& other) const {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
};

struct Drawn {
    double x, y;  // on the picture
    int64_t serial;
    bool nonLocal;
};

}  // namespace

bool writeLightsSvg(const std::string& path, const SvgExtent* extent, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        error = "cannot write picture '" + path + "'";
        return false;
    }
    int32_t count = qvEffect_LightCount();
    int64_t firstSerial = qvEffect_LightsMade() - count + 1;
    double minX = -10, maxX = 10, minZ = -10, maxZ = 10;
    if (extent != nullptr) {
        minX = extent->minX, maxX = extent->maxX, minZ = extent->minZ, maxZ = extent->maxZ;
    } else {
        for (int32_t i = 0; i < count; ++i) {
            const qvLight& light = *qvEffect_LightAt(i);
            double r = std::isfinite(light.radius) ? std::fabs(light.radius) : 0.0;
            double x = light.position[0], z = light.position[2];
            if (!std::isfinite(x) || !std::isfinite(z)) continue;
            minX = std::min(minX, x - r), maxX = std::max(maxX, x + r);
            minZ = std::min(minZ, z - r), maxZ = std::max(maxZ, z + r);
        }
    }
    // One scale for both axes, so that circles stay round; the shorter axis is centred.
    double span = std::max(maxX - minX, maxZ - minZ);
    double centreX = (minX + maxX) / 2, centreZ = (minZ + maxZ) / 2;
    minX = centreX - span / 2, maxX = centreX + span / 2, minZ = centreZ - span / 2,
    maxZ = centreZ + span / 2;
    double scale = kPlot / span;
    auto toX = [&](double x) { return kLeft + (x - minX) * scale; };
    auto toY = [&](double z) { return kTop + (maxZ - z) * scale; };  // z grows up the page

    std::fprintf(file,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                 "viewBox=\"0 0 %.0f %.0f\" "
                 "font-family=\"sans-serif\" font-size=\"12\">\n"
                 "<rect width=\"100%%\" height=\"100%%\" fill=\"#15171c\"/>\n"
                 "<text x=\"%.0f\" y=\"24\" fill=\"#dddddd\" font-size=\"14\">%d light(s) kept, "
                 "seen from above</text>\n"
                 "<clipPath id=\"plot\"><rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" "
                 "height=\"%.0f\"/></clipPath>\n"
                 "<rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" fill=\"none\" "
                 "stroke=\"#55606e\"/>\n",
                 kSize, kHeight, kSize, kHeight, kLeft, count, kLeft, kTop, kPlot, kPlot, kLeft,
                 kTop, kPlot, kPlot);

    // Axes: ticks and grid lines every step, labelled in world units.
    double step = tickStep(span);
    for (double v = std::ceil(minX / step) * step; v <= maxX + step * 1e-9; v += step) {
        double px = toX(v);
        std::fprintf(
            file,
            "<line x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"#262b33\"/>\n"
            "<line x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"#8a96a6\"/>\n"
            "<text x=\"%.1f\" y=\"%.0f\" fill=\"#aab4c2\" text-anchor=\"middle\">%g</text>\n",
            px, kTop, px, kTop + kPlot, px, kTop + kPlot, px, kTop + kPlot + 6, px,
            kTop + kPlot + 20, std::fabs(v) < step * 1e-9 ? 0.0 : v);
    }
    for (double v = std::ceil(minZ / step) * step; v <= maxZ + step * 1e-9; v += step) {
        double py = toY(v);
        std::fprintf(file,
                     "<line x1=\"%.0f\" y1=\"%.1f\" x2=\"%.0f\" y2=\"%.1f\" stroke=\"#262b33\"/>\n"
                     "<line x1=\"%.0f\" y1=\"%.1f\" x2=\"%.0f\" y2=\"%.1f\" stroke=\"#8a96a6\"/>\n"
                     "<text x=\"%.0f\" y=\"%.1f\" fill=\"#aab4c2\" text-anchor=\"end\">%g</text>\n",
                     kLeft, py, kLeft + kPlot, py, kLeft - 6, py, kLeft, py, kLeft - 9, py + 4,
                     std::fabs(v) < step * 1e-9 ? 0.0 : v);
    }
    std::fprintf(file,
                 "<text x=\"%.0f\" y=\"%.0f\" fill=\"#dddddd\" text-anchor=\"middle\">x (world "
                 "units)</text>\n"
                 "<text x=\"18\" y=\"%.0f\" fill=\"#dddddd\" text-anchor=\"middle\" "
                 "transform=\"rotate(-90 18 %.0f)\">z (world units)</text>\n",
                 kLeft + kPlot / 2, kTop + kPlot + 42, kTop + kPlot / 2, kTop + kPlot / 2);

    // The lights, and one label for each spot (lights closer than a few pixels share it).
    std::vector<std::vector<Drawn>> spots;  // lights within a few pixels of a spot's first one
    std::map<uint32_t, int> colours;        // colour -> lights of it
    std::fprintf(file, "<g clip-path=\"url(#plot)\">\n");
    for (int32_t i = 0; i < count; ++i) {
        const qvLight& light = *qvEffect_LightAt(i);
        double x = light.position[0], z = light.position[2];
        if (!std::isfinite(x) || !std::isfinite(z)) continue;
        double r = std::isfinite(light.radius) ? std::fabs(light.radius) * scale : 0.0;
        unsigned red = (light.color >> 16) & 0xFF, green = (light.color >> 8) & 0xFF,
                 blue = light.color & 0xFF;
        double alpha = ((light.color >> 24) & 0xFF) / 255.0;
        bool nonLocal = (light.entity[1] & 0x00100000u) != 0;
        ++colours[light.color];
        std::fprintf(
            file,
            "<circle class=\"light\" cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\" fill=\"rgb(%u,%u,%u)\" "
            "fill-opacity=\"%.2f\" stroke=\"rgb(%u,%u,%u)\" stroke-width=\"2\"%s/>\n",
            toX(x), toY(z), std::max(r, 2.0), red, green, blue, 0.15 + 0.35 * alpha, red, green,
            blue, nonLocal ? " stroke-dasharray=\"6 4\"" : "");
        Drawn drawn{toX(x), toY(z), firstSerial + i, nonLocal};
        auto near = std::find_if(spots.begin(), spots.end(), [&](const std::vector<Drawn>& spot) {
            return std::hypot(spot.front().x - drawn.x, spot.front().y - drawn.y) < kSameSpot;
        });
        if (near != spots.end())
            near->push_back(drawn);
        else
            spots.push_back({drawn});
    }
    std::fprintf(file, "</g>\n");
    // Each label goes on its spot, or the nearest place above or below it that no label
    // placed before it covers, with a thin line back to the spot.
    std::vector<Box> placed;
    for (const std::vector<Drawn>& here : spots) {
        const Drawn& first = here.front();
        char label[96];
        if (here.size() == 1)
            std::snprintf(label, sizeof label, "#%lld%s", static_cast<long long>(first.serial),
                          first.nonLocal ? " non-local" : "");
        else
            std::snprintf(label, sizeof label, "%zu lights #%lld-#%lld", here.size(),
                          static_cast<long long>(first.serial),
                          static_cast<long long>(here.back().serial));
        if (first.x < kLeft || first.x > kLeft + kPlot || first.y < kTop || first.y > kTop + kPlot)
            continue;
        double halfWidth = kCharWidth * static_cast<double>(std::strlen(label)) / 2 + 2;
        Box box{};
        for (int step = 0; step <= 2 * kLabelTries; ++step) {
            double dy = (step + 1) / 2 * kLineHeight * (step % 2 ? -1 : 1);
            box = {first.x - halfWidth, first.y + dy - kLineHeight / 2, first.x + halfWidth,
                   first.y + dy + kLineHeight / 2};
            if (std::none_of(placed.begin(), placed.end(),
                             [&](const Box& other) { return box.overlaps(other); }))
                break;
        }
        placed.push_back(box);
        double labelY = (box.top + box.bottom) / 2;
        if (labelY != first.y)
            std::fprintf(file,
                         "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#dddddd\" "
                         "stroke-width=\"1\"/>\n",
                         first.x, first.y, first.x, labelY < first.y ? box.bottom : box.top);
        std::fprintf(
            file,
            "<text x=\"%.1f\" y=\"%.1f\" fill=\"#ffffff\" stroke=\"#15171c\" stroke-width=\"3\" "
            "paint-order=\"stroke\" text-anchor=\"middle\">%s</text>\n",
            first.x, labelY + 4, label);
    }

    // The scale bar: one tick step, below the plot on the right.
    double barRight = kLeft + kPlot, barLeft = barRight - step * scale, barY = kTop + kPlot + 42;
    std::fprintf(
        file,
        "<line x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"#dddddd\" "
        "stroke-width=\"3\"/>\n"
        "<text x=\"%.1f\" y=\"%.0f\" fill=\"#dddddd\" text-anchor=\"end\">%g units</text>\n",
        barLeft, barY - 4, barRight, barY - 4, barLeft - 8, barY, step);

    // The legend: each colour with its count, then the ring of a non-local light.
    double legendX = kLeft + kPlot + 20, legendY = kTop + 10;
    std::fprintf(file, "<text x=\"%.0f\" y=\"%.0f\" fill=\"#dddddd\">colour (A R G B)</text>\n",
                 legendX, legendY);
    int shown = 0;
    for (const auto& colour : colours) {
        if (shown == kMostLegendColours) {
            std::fprintf(file, "<text x=\"%.0f\" y=\"%.0f\" fill=\"#aab4c2\">and %zu more</text>\n",
                         legendX, legendY + 22.0 * (shown + 1),
                         colours.size() - kMostLegendColours);
            ++shown;
            break;
        }
        uint32_t c = colour.first;
        double y = legendY + 22.0 * (shown + 1);
        std::fprintf(file,
                     "<circle cx=\"%.0f\" cy=\"%.0f\" r=\"7\" fill=\"rgb(%u,%u,%u)\"/>\n"
                     "<text x=\"%.0f\" y=\"%.0f\" fill=\"#aab4c2\">%u %u %u %u (%d)</text>\n",
                     legendX + 7, y - 4, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, legendX + 20,
                     y, c >> 24, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, colour.second);
        ++shown;
    }
    double ringY = legendY + 22.0 * (shown + 2);
    std::fprintf(file,
                 "<circle cx=\"%.0f\" cy=\"%.0f\" r=\"7\" fill=\"none\" stroke=\"#dddddd\" "
                 "stroke-width=\"2\" "
                 "stroke-dasharray=\"4 3\"/>\n"
                 "<text x=\"%.0f\" y=\"%.0f\" fill=\"#aab4c2\">non-local light</text>\n"
                 "<text x=\"%.0f\" y=\"%.0f\" fill=\"#aab4c2\">circle: its radius</text>\n",
                 legendX + 7, ringY - 4, legendX + 20, ringY, legendX, ringY + 22);
    std::fprintf(file, "</svg>\n");
    bool ok = std::ferror(file) == 0;
    if (std::fclose(file) != 0) ok = false;
    if (!ok) error = "cannot write picture '" + path + "'";
    return ok;
}
