// What a scene left, seen from above: x to the right, z up, in world units. Each light is a
// circle of its radius in its colour (0xAARRGGBB, as the transcript shows it), filled faintly
// so that circles over one another all show, their outlines drawn over every fill; non-local
// lights have a dashed ring. A spawn that made no light is a cross where its light would have
// been. Labels give each light's serial and its height (y). Axes with ticks, a scale bar, a
// legend and a title naming the scene and the plug-in make two pictures comparable, the more
// so with a fixed extent. Marks that fall on the same spot share one label with their count,
// and labels that would cover one another are moved apart, so that stacked lights stay legible.
#include "svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr double kSize = 800.0;  // the picture's width
constexpr double kLeft = 70.0, kRight = 190.0, kTop = 56.0,
                 kBottom = 60.0;                  // room for the title, axes and legend
constexpr double kPlot = kSize - kLeft - kRight;  // the plot area, square
constexpr double kHeight = kTop + kPlot + kBottom;
constexpr int kMostLegendColours = 10;
constexpr double kSameSpot = 10.0;    // pixels: lights this close share one label
constexpr double kCharWidth = 7.0;    // pixels: a wide character of the 12-pixel font
constexpr double kLineHeight = 15.0;  // pixels: one label's height, with a gap
constexpr int kLabelTries = 4;        // places tried above and below a spot for its label
constexpr double kMargin = 0.05;      // of the span, on each side of a fitted picture
constexpr double kCross = 6.0;        // pixels: half a cross's arm

// A tick step of 1, 2 or 5 times a power of ten, giving about six ticks over span.
double tickStep(double span) {
    double raw = span / 6.0;
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (raw <= factor * power) return factor * power;
    return 10.0 * power;
}

// The ticks from low to high, every step: each counted from its index, so that a step below
// the numbers' precision cannot stall the count, at most kMostTicks of them, each distinct.
constexpr int kMostTicks = 50;
std::vector<double> tickValues(double low, double high, double step) {
    std::vector<double> ticks;
    const double first = std::ceil(low / step);
    for (int i = 0; i < kMostTicks; ++i) {
        const double v = (first + i) * step;
        if (!(v <= high + step * 1e-9)) break;  // past the end, or not a number
        if (ticks.empty() || v > ticks.back()) ticks.push_back(v);
    }
    return ticks;
}

// A label's place on the picture.
struct Box {
    double left, top, right, bottom;
    bool overlaps(const Box& other) const {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
};

// What a spawn without a light looks like, and its legend's words.
using Why = scene::LostSpawn::Why;
struct LostLook {
    Why why;
    const char* colour;
    const char* label;   // beside the cross
    const char* legend;  // in the legend, before the count
};
const LostLook kLostLooks[] = {
    {Why::HeldBack, "#ffb347", "held back", "held back"},
    {Why::EffectFailed, "#ff5c5c", "effect failed", "effect failed"},
    {Why::Unrecorded, "#c8c8c8", "no light", "no light (quiet)"},
};
const LostLook& lookOf(Why why) {
    for (const LostLook& look : kLostLooks)
        if (look.why == why) return look;
    return kLostLooks[0];
}

struct Drawn {
    double x, y;  // on the picture
    int64_t serial;
    bool nonLocal;
    double height;  // the world's y
    bool lost;      // a spawn without a light, of why
    Why why;
};
using Spots = std::vector<std::vector<Drawn>>;  // marks of one kind near a spot's first
using Colours = std::map<uint32_t, int>;        // colour -> lights of it

// The world square the picture shows, and where a world point falls on the picture.
struct View {
    double minX, maxX, minZ, maxZ;
    double span, scale;
    double toX(double x) const { return kLeft + (x - minX) * scale; }
    double toY(double z) const { return kTop + (maxZ - z) * scale; }  // z grows up the page
};

View fitView(const scene::KeptLights& kept, const SvgExtent* extent) {
    double minX = -10, maxX = 10, minZ = -10, maxZ = 10;
    if (extent != nullptr) {
        minX = extent->minX, maxX = extent->maxX, minZ = extent->minZ, maxZ = extent->maxZ;
    } else {
        auto take = [&](double x, double z, double r) {
            if (!std::isfinite(x) || !std::isfinite(z)) return;
            minX = std::min(minX, x - r), maxX = std::max(maxX, x + r);
            minZ = std::min(minZ, z - r), maxZ = std::max(maxZ, z + r);
        };
        for (const qvLight& light : kept.lights)
            take(light.position[0], light.position[2],
                 std::isfinite(light.radius) ? std::fabs(light.radius) : 0.0);
        for (const scene::LostSpawn& lost : kept.lost) take(lost.position[0], lost.position[2], 0);
    }
    // One scale for both axes, so that circles stay round; the shorter axis is centred. A
    // fitted picture keeps a margin, so that no light touches the frame.
    double span = std::max(maxX - minX, maxZ - minZ);
    if (extent == nullptr) span *= 1 + 2 * kMargin;
    double centreX = (minX + maxX) / 2, centreZ = (minZ + maxZ) / 2;
    return {centreX - span / 2, centreX + span / 2, centreZ - span / 2, centreZ + span / 2, span,
            kPlot / span};
}

// text as XML character data.
std::string xmlText(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void writeFrame(std::FILE* file, const std::string& title, const scene::KeptLights& kept) {
    std::fprintf(file,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                 "viewBox=\"0 0 %.0f %.0f\" "
                 "font-family=\"sans-serif\" font-size=\"12\">\n"
                 "<rect width=\"100%%\" height=\"100%%\" fill=\"#15171c\"/>\n"
                 "<text class=\"title\" x=\"%.0f\" y=\"22\" fill=\"#ffffff\" "
                 "font-size=\"15\">%s</text>\n"
                 "<text x=\"%.0f\" y=\"42\" fill=\"#aab4c2\">%zu light(s) kept, %lld spawn(s) "
                 "without a light; seen from above, the height (y) in each label</text>\n"
                 "<clipPath id=\"plot\"><rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" "
                 "height=\"%.0f\"/></clipPath>\n"
                 "<rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" fill=\"none\" "
                 "stroke=\"#55606e\"/>\n",
                 kSize, kHeight, kSize, kHeight, kLeft, xmlText(title).c_str(), kLeft,
                 kept.lights.size(), static_cast<long long>(kept.lostCount), kLeft, kTop, kPlot,
                 kPlot, kLeft, kTop, kPlot, kPlot);
}

// Ticks and grid lines every step, labelled in world units, and the axes' names.
void writeAxes(std::FILE* file, const View& view, double step) {
    for (double v : tickValues(view.minX, view.maxX, step)) {
        double px = view.toX(v);
        std::fprintf(
            file,
            "<line x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"#262b33\"/>\n"
            "<line x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"#8a96a6\"/>\n"
            "<text x=\"%.1f\" y=\"%.0f\" fill=\"#aab4c2\" text-anchor=\"middle\">%g</text>\n",
            px, kTop, px, kTop + kPlot, px, kTop + kPlot, px, kTop + kPlot + 6, px,
            kTop + kPlot + 20, std::fabs(v) < step * 1e-9 ? 0.0 : v);
    }
    for (double v : tickValues(view.minZ, view.maxZ, step)) {
        double py = view.toY(v);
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
}

// Adds a mark to the spot of its kind it falls on, or to a spot of its own.
void joinSpot(Spots& spots, const Drawn& drawn) {
    auto near = std::find_if(spots.begin(), spots.end(), [&](const std::vector<Drawn>& spot) {
        const Drawn& first = spot.front();
        return first.lost == drawn.lost && (!drawn.lost || first.why == drawn.why) &&
               std::hypot(first.x - drawn.x, first.y - drawn.y) < kSameSpot;
    });
    if (near != spots.end())
        near->push_back(drawn);
    else
        spots.push_back({drawn});
}

// The lights, each a circle of its radius in its colour: every fill first, faint, then every
// outline over them, so that no circle hides another. Each joins the spot it falls on.
void writeLights(std::FILE* file, const View& view, const scene::KeptLights& kept, Spots& spots,
                 Colours& colours) {
    std::fprintf(file, "<g clip-path=\"url(#plot)\">\n");
    for (int pass = 0; pass < 2; ++pass) {
        int64_t serial = kept.firstSerial();
        for (const qvLight& light : kept.lights) {
            const int64_t number = serial++;
            double x = light.position[0], z = light.position[2];
            if (!std::isfinite(x) || !std::isfinite(z)) continue;
            double r = std::isfinite(light.radius) ? std::fabs(light.radius) * view.scale : 0.0;
            unsigned red = (light.color >> 16) & 0xFF, green = (light.color >> 8) & 0xFF,
                     blue = light.color & 0xFF;
            double alpha = ((light.color >> 24) & 0xFF) / 255.0;
            bool nonLocal = (light.entity[1] & 0x00100000u) != 0;
            if (pass == 0) {
                std::fprintf(file,
                             "<circle class=\"light\" cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\" "
                             "fill=\"rgb(%u,%u,%u)\" fill-opacity=\"%.2f\"/>\n",
                             view.toX(x), view.toY(z), std::max(r, 2.0), red, green, blue,
                             0.08 + 0.17 * alpha);
                continue;
            }
            std::fprintf(file,
                         "<circle class=\"outline\" cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\" "
                         "fill=\"none\" stroke=\"rgb(%u,%u,%u)\" stroke-width=\"2\"%s/>\n",
                         view.toX(x), view.toY(z), std::max(r, 2.0), red, green, blue,
                         nonLocal ? " stroke-dasharray=\"6 4\"" : "");
            ++colours[light.color];
            joinSpot(spots, {view.toX(x), view.toY(z), number, nonLocal,
                             static_cast<double>(light.position[1]), false, Why::HeldBack});
        }
    }
    std::fprintf(file, "</g>\n");
}

// A cross of colour centred at (x, y).
void writeCross(std::FILE* file, double x, double y, const char* colour, const char* kind) {
    std::fprintf(file,
                 "<path class=\"%s\" d=\"M%.1f %.1fL%.1f %.1fM%.1f %.1fL%.1f %.1f\" "
                 "stroke=\"%s\" stroke-width=\"2.5\" stroke-linecap=\"round\"/>\n",
                 kind, x - kCross, y - kCross, x + kCross, y + kCross, x - kCross, y + kCross,
                 x + kCross, y - kCross, colour);
}

// The spawns that made no light, a cross each where its light would have been.
void writeLost(std::FILE* file, const View& view, const scene::KeptLights& kept, Spots& spots) {
    std::fprintf(file, "<g clip-path=\"url(#plot)\">\n");
    for (const scene::LostSpawn& lost : kept.lost) {
        double x = lost.position[0], z = lost.position[2];
        if (!std::isfinite(x) || !std::isfinite(z)) continue;
        writeCross(file, view.toX(x), view.toY(z), lookOf(lost.why).colour, "lost");
        joinSpot(spots, {view.toX(x), view.toY(z), 0, false, static_cast<double>(lost.position[1]),
                         true, lost.why});
    }
    std::fprintf(file, "</g>\n");
}

// The first place for a label of halfWidth at (x, y): its spot, or the nearest place above or
// below it that no label placed before covers.
Box placeLabel(double x, double y, double halfWidth, const std::vector<Box>& placed) {
    Box box{};
    for (int step = 0; step <= 2 * kLabelTries; ++step) {
        const int lines = (step + 1) / 2;  // 0, 1, 1, 2, 2, ...: lines above, then below
        double dy = lines * kLineHeight * (step % 2 ? -1 : 1);
        box = {x - halfWidth, y + dy - kLineHeight / 2, x + halfWidth, y + dy + kLineHeight / 2};
        if (std::none_of(placed.begin(), placed.end(),
                         [&](const Box& other) { return box.overlaps(other); }))
            break;
    }
    return box;
}

// A spot's label: "#N", "#N non-local" or "3 lights #1-#3" for lights, "held back" or
// "2 held back" for crosses, then the heights: ", y 0" or ", y 0 to 2".
void labelOf(const std::vector<Drawn>& here, char* label, std::size_t size) {
    const Drawn& first = here.front();
    // The heights of the spot's marks: one, or their range.
    double low = first.height, high = first.height;
    for (const Drawn& drawn : here)
        low = std::min(low, drawn.height), high = std::max(high, drawn.height);
    char heights[64];
    if (low == high)
        std::snprintf(heights, sizeof heights, "y %g", low);
    else
        std::snprintf(heights, sizeof heights, "y %g to %g", low, high);
    if (first.lost && here.size() == 1)
        std::snprintf(label, size, "%s, %s", lookOf(first.why).label, heights);
    else if (first.lost)
        std::snprintf(label, size, "%zu %s, %s", here.size(), lookOf(first.why).label, heights);
    else if (here.size() == 1)
        std::snprintf(label, size, "#%lld%s, %s", static_cast<long long>(first.serial),
                      first.nonLocal ? " non-local" : "", heights);
    else
        std::snprintf(label, size, "%zu lights #%lld-#%lld, %s", here.size(),
                      static_cast<long long>(first.serial),
                      static_cast<long long>(here.back().serial), heights);
}

// One label a spot ("#N", "#N non-local" or "3 lights #1-#3"), with a thin line back to the
// spot when it had to move.
void writeLabels(std::FILE* file, const Spots& spots) {
    std::vector<Box> placed;
    for (const std::vector<Drawn>& here : spots) {  // no label covers a cross
        const Drawn& first = here.front();
        const double clear = kCross + 2;
        if (first.lost)
            placed.push_back({first.x - clear, first.y - clear, first.x + clear, first.y + clear});
    }
    for (const std::vector<Drawn>& here : spots) {
        const Drawn& first = here.front();
        char label[160];
        labelOf(here, label, sizeof label);
        if (first.x < kLeft || first.x > kLeft + kPlot || first.y < kTop || first.y > kTop + kPlot)
            continue;
        double halfWidth = kCharWidth * static_cast<double>(std::strlen(label)) / 2 + 2;
        // A light's label sits on its spot, a cross's just below the cross.
        const double spotY = first.lost ? first.y + kCross + kLineHeight / 2 + 2 : first.y;
        Box box = placeLabel(first.x, spotY, halfWidth, placed);
        placed.push_back(box);
        double labelY = (box.top + box.bottom) / 2;
        if (labelY != spotY)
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
}

// The scale bar: one tick step, below the plot on the right.
void writeScaleBar(std::FILE* file, const View& view, double step) {
    double barRight = kLeft + kPlot, barLeft = barRight - step * view.scale,
           barY = kTop + kPlot + 42;
    std::fprintf(
        file,
        "<line x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"#dddddd\" "
        "stroke-width=\"3\"/>\n"
        "<text x=\"%.1f\" y=\"%.0f\" fill=\"#dddddd\" text-anchor=\"end\">%g units</text>\n",
        barLeft, barY - 4, barRight, barY - 4, barLeft - 8, barY, step);
}

// The legend: each colour with its count, the ring of a non-local light, then the crosses of
// the spawns without a light, each kind with its count.
void writeLegend(std::FILE* file, const Colours& colours, const scene::KeptLights& kept) {
    double legendX = kLeft + kPlot + 20, legendY = kTop + 10;
    std::fprintf(file, "<text x=\"%.0f\" y=\"%.0f\" fill=\"#dddddd\">colour (0xAARRGGBB)</text>\n",
                 legendX, legendY);
    double y = legendY;
    int shown = 0;
    for (const auto& colour : colours) {
        y += 22.0;
        if (shown == kMostLegendColours) {
            std::fprintf(file, "<text x=\"%.0f\" y=\"%.0f\" fill=\"#aab4c2\">and %zu more</text>\n",
                         legendX, y, colours.size() - kMostLegendColours);
            break;
        }
        uint32_t c = colour.first;
        std::fprintf(file,
                     "<circle cx=\"%.0f\" cy=\"%.0f\" r=\"7\" fill=\"rgb(%u,%u,%u)\"/>\n"
                     "<text x=\"%.0f\" y=\"%.0f\" fill=\"#aab4c2\">0x%08X (%d)</text>\n",
                     legendX + 7, y - 4, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, legendX + 20,
                     y, c, colour.second);
        ++shown;
    }
    y += 44.0;
    std::fprintf(file,
                 "<circle cx=\"%.0f\" cy=\"%.0f\" r=\"7\" fill=\"none\" stroke=\"#dddddd\" "
                 "stroke-width=\"2\" "
                 "stroke-dasharray=\"4 3\"/>\n"
                 "<text x=\"%.0f\" y=\"%.0f\" fill=\"#aab4c2\">non-local light</text>\n"
                 "<text x=\"%.0f\" y=\"%.0f\" fill=\"#aab4c2\">circle: its radius</text>\n",
                 legendX + 7, y - 4, legendX + 20, y, legendX, y + 22);
    y += 22.0;
    std::map<Why, int64_t> counts;
    for (const scene::LostSpawn& lost : kept.lost) ++counts[lost.why];
    if (kept.lostCount == 0) return;
    y += 22.0;
    std::fprintf(file, "<text x=\"%.0f\" y=\"%.0f\" fill=\"#dddddd\">spawn, no light:</text>\n",
                 legendX, y);
    for (const LostLook& look : kLostLooks) {
        if (counts[look.why] == 0) continue;
        y += 22.0;
        writeCross(file, legendX + 7, y - 4, look.colour, "legend-lost");
        std::fprintf(file, "<text x=\"%.0f\" y=\"%.0f\" fill=\"#aab4c2\">%s (%lld)</text>\n",
                     legendX + 20, y, look.legend, static_cast<long long>(counts[look.why]));
    }
    const auto drawn = static_cast<int64_t>(kept.lost.size());
    if (kept.lostCount > drawn) {
        y += 22.0;
        std::fprintf(
            file, "<text x=\"%.0f\" y=\"%.0f\" fill=\"#aab4c2\">and %lld more, not drawn</text>\n",
            legendX, y, static_cast<long long>(kept.lostCount - drawn));
    }
}

}  // namespace

bool writeLightsSvg(const std::string& path, const scene::KeptLights& kept,
                    const std::string& title, const SvgExtent* extent, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        error = "cannot write picture '" + path + "'";
        return false;
    }
    const View view = fitView(kept, extent);
    writeFrame(file, title, kept);
    const double step = tickStep(view.span);
    writeAxes(file, view, step);
    Spots spots;
    Colours colours;
    writeLights(file, view, kept, spots, colours);
    writeLost(file, view, kept, spots);
    writeLabels(file, spots);
    writeScaleBar(file, view, step);
    writeLegend(file, colours, kept);
    std::fprintf(file, "</svg>\n");
    bool ok = std::ferror(file) == 0;
    if (std::fclose(file) != 0) ok = false;
    if (!ok) error = "cannot write picture '" + path + "'";
    return ok;
}
