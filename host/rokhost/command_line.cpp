// rokhost's command line: options in any order, the scene last or anywhere, one of each.
#include "command_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "scene/commands.h"

// Needs the extern declaration in command_line.h ahead of it, since a const array at namespace
// scope is otherwise private to its file. It ends in a line break because parseCommandLine puts it
// last in an error message.
const char kUsageText[] =
    "usage: rokhost [--quiet] [--svg FILE [--svg-extent X0,Z0,X1,Z1]] [--keep N] [--plugin "
    "LIBRARY] [SCENE]\n"
    "       rokhost --help | --version\n"
    "  SCENE            scene script (default: the sample scene)\n"
    "  --plugin LIBRARY plug-in library to load (default: tul_lamp1 beside rokhost)\n"
    "  --quiet          print only the console and the final report\n"
    "  --svg FILE       draw the lights held at the end, seen from above\n"
    "  --svg-extent X0,Z0,X1,Z1  the world rectangle the picture shows (default: fit the lights)\n"
    "  --keep N         the effect library keeps only the latest N lights (0: all of them)\n"
    "exit status: 0 clean, 1 usage, 2 script error, 3 plug-in not loaded, 4 leaks\n";

// parseCommandLine knows none of these options and would take the word validate as a scene path,
// so that command has to be told apart before the parser is called.
const char kValidateUsage[] =
    "usage: rokhost validate [--list] [--include REGEX] [--exclude REGEX] [--only-failed]\n"
    "                        [--strictness 1..10] [--timeout SECONDS] [--memory MB]\n"
    "                        [--json FILE] [--junit FILE] [--seed N] [--case K]\n"
    "                        [--in-process] [--repro FOLDER] PLUGIN...\n"
    "       rokhost validate --help\n"
    "exit status: 0 all passed, 1 a test failed, 2 a bad command line or a report that cannot "
    "be written, 3 a plug-in not loadable\n";

namespace {

// Every name here needs its branch in readValued, whose last else treats whatever is left as
// --keep.
bool needsValue(const std::string& arg) {
    return arg == "--svg" || arg == "--plugin" || arg == "--keep" || arg == "--svg-extent";
}

bool readExtent(const char* text, SvgExtent& extent) {
    char end = 0;
    // The trailing %c catches leftovers: "0,0,4,3" converts 4 items and passes, "0,0,4,3x"
    // converts 5 and fails, "0,0,4" only 3. The comparisons refuse NaN and empty sides; isfinite
    // refuses infinite corners and a difference that overflows. On failure extent may already be
    // partly overwritten.
    return std::sscanf(text, "%lf,%lf,%lf,%lf%c", &extent.minX, &extent.minZ, &extent.maxX,
                       &extent.maxZ, &end) == 4 &&
           extent.maxX > extent.minX && extent.maxZ > extent.minZ &&
           std::isfinite(extent.maxX - extent.minX) && std::isfinite(extent.maxZ - extent.minZ);
}

// Whether the extent is wide and high enough for its place that its ticks are distinct
// numbers: each side at least kLeastExtentShare of the largest coordinate, well above the
// precision of a light's float position (and of the doubles the ticks are counted in).
constexpr double kLeastExtentShare = 1e-5;
bool extentFitsItsTicks(const SvgExtent& extent) {
    const double largest = std::max({std::fabs(extent.minX), std::fabs(extent.maxX),
                                     std::fabs(extent.minZ), std::fabs(extent.maxZ)});
    // For 1000000,0,1000005,20 the largest coordinate is 1000005, so each side needs about
    // 10.00005: the width of 5 is refused though the height of 20 would do.
    const double least = largest * kLeastExtentShare;
    return extent.maxX - extent.minX >= least && extent.maxZ - extent.minZ >= least;
}

// Reads the option arg and its value; false with the message for a bad value.
bool readValued(const std::string& arg, const char* value, HostOptions& options,
                std::string& message) {
    if (arg == "--svg-extent") {
        if (!readExtent(value, options.extent)) {
            message = "rokhost: --svg-extent expects X0,Z0,X1,Z1 with X0 < X1 and Z0 < Z1, got '" +
                      std::string(value) + "'\n";
            return false;
        }
        if (!extentFitsItsTicks(options.extent)) {
            char share[32];
            std::snprintf(share, sizeof share, "%g", kLeastExtentShare);
            message = "rokhost: --svg-extent '" + std::string(value) +
                      "': its width and height must each be at least " + share +
                      " of its largest coordinate, or its ticks cannot be told apart\n";
            return false;
        }
        // Set only once both checks have passed, because extent itself may hold rejected numbers.
        options.extentGiven = true;
    } else if (arg == "--svg") {
        options.svgPath = value;
        options.run.picture = true;
    } else if (arg == "--plugin") {
        options.pluginPath = value;
    } else if (!scene::parseCount(value, options.run.keepLights)) {  // --keep
        message = "rokhost: --keep expects a count, got '" + std::string(value) + "'\n";
        return false;
    }
    return true;
}

// The action an argument asks for, or Run for one that is none.
HostOptions::Action actionOf(const std::string& arg) {
    // Run doubles as "not an action" here, which is how parseCommandLine tells these words from a
    // scene or an unknown option.
    if (arg == "--version") return HostOptions::Action::Version;
    if (arg == "--help" || arg == "-h") return HostOptions::Action::Help;
    if (arg == "--help-markdown") return HostOptions::Action::HelpMarkdown;
    return HostOptions::Action::Run;
}

}  // namespace

bool parseCommandLine(int argc, char** argv, HostOptions& options, std::string& message) {
    bool sceneGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Tested first, so the next argument is taken as the value whatever it looks like: "--svg
        // --help" names a file called --help.
        if (needsValue(arg)) {
            if (i + 1 >= argc) {
                message = "rokhost: " + arg + " needs a value\n" + kUsageText;
                return false;
            }
            if (!readValued(arg, argv[++i], options, message)) return false;
        } else if (arg == "--quiet") {
            options.run.quiet = true;
        } else if (actionOf(arg) != HostOptions::Action::Run) {
            options.action = actionOf(arg);
            // Later arguments go unread, but earlier ones have been checked: "--help --bogus"
            // succeeds, while "--bogus --help" fails.
            return true;
        } else if (!arg.empty() && arg[0] != '-' && !sceneGiven) {
            // An empty argument, a lone "-", an unknown option and a second scene all miss this
            // branch and are refused below.
            options.scenePath = arg;
            sceneGiven = true;
        } else {
            message = "rokhost: unexpected argument '" + arg + "'\n" + kUsageText;
            return false;
        }
    }
    return true;
}

void printHelp() {
    std::fputs(kUsageText, stdout);
    std::fputs(kValidateUsage, stdout);
    // puts adds the line break that both usage texts already carry and fputs does not supply.
    std::puts("scene commands, one a line ('#' starts a comment):");
    scene::printCommandHelp(stdout);
}
