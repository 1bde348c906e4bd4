// rokhost: the reference host. Loads a plug-in built on the framework, calls its factory and
// runs a scene script against its classes, printing what the plug-in asked of the host.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "plugin_library.h"
#include "qvStandin.h"
#include "rokQObjClass.h"
#include "scene.h"
#include "scene_runner.h"
#include "svg.h"
#include "validator.h"

namespace {

enum ExitStatus { kClean = 0, kUsage = 1, kScriptError = 2, kPluginError = 3, kLeaks = 4 };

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

const char kValidateUsage[] =
    "usage: rokhost validate [--list] [--include REGEX] [--exclude REGEX] [--only-failed]\n"
    "                        [--strictness 1..10] [--timeout SECONDS] [--json FILE] PLUGIN...\n"
    "exit status: 0 all passed, 1 a test failed (or a bad command line), 3 a plug-in not "
    "loadable\n";

void printHelp() {
    std::fputs(kUsageText, stdout);
    std::fputs(kValidateUsage, stdout);
    std::puts("scene commands, one a line ('#' starts a comment):");
    for (const scene::CommandForm& form : scene::commandForms())
        std::printf("  %-34s %s\n", form.usage, form.meaning);
}

bool probeFactory(const PluginFactory& factory) {
    qvRecord_SetEnabled(0);
    qvKernel_SetEcho(0);
    PluginClass probe = factory.make();
    probe.destroy();
    qvKernel_ClearConsole();
    qvEffect_Reset();
    qvObj_Reset();
    // The leak tracker keeps what the probe left: a factory that leaks is reported at the end.
    qvRecord_SetEnabled(1);
    return static_cast<bool>(probe);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "validate") == 0) {
        ValidateOptions validate;
        std::string error;
        if (!parseValidateArguments(argc, argv, 2, validate, error)) {
            std::fprintf(stderr, "rokhost validate: %s\n%s", error.c_str(), kValidateUsage);
            return kUsage;
        }
        return runValidator(validate);
    }
    RunOptions options;
    // Beside the program in a build tree; in an installed SDK, in its folders of samples.
    const std::string folder = PluginLibrary::programFolder();
    std::string pluginPath = folder + "/tul_lamp1" + PluginLibrary::fileSuffix();
    if (!std::filesystem::exists(pluginPath))
        pluginPath = folder + "/../lib/rok/plugins/tul_lamp1" + PluginLibrary::fileSuffix();
    std::string scenePath = ROK_DEFAULT_SCENE;
    if (!std::filesystem::exists(scenePath))
        scenePath = folder + "/../share/rokSDK/scenes/sample.scene";
    std::string svgPath;
    SvgExtent extent{};
    bool extentGiven = false;
    bool sceneGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if ((arg == "--svg" || arg == "--plugin" || arg == "--keep" || arg == "--svg-extent") &&
            !hasValue) {
            std::fprintf(stderr, "rokhost: %s needs a value\n%s", arg.c_str(), kUsageText);
            return kUsage;
        }
        if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--svg-extent") {
            const char* text = argv[++i];
            char end = 0;
            if (std::sscanf(text, "%lf,%lf,%lf,%lf%c", &extent.minX, &extent.minZ, &extent.maxX,
                            &extent.maxZ, &end) != 4 ||
                !(extent.maxX > extent.minX) || !(extent.maxZ > extent.minZ) ||
                !std::isfinite(extent.maxX - extent.minX) ||
                !std::isfinite(extent.maxZ - extent.minZ)) {
                std::fprintf(stderr,
                             "rokhost: --svg-extent expects X0,Z0,X1,Z1 with X0 < X1 and Z0 < Z1, "
                             "got '%s'\n",
                             text);
                return kUsage;
            }
            extentGiven = true;
        } else if (arg == "--svg" && hasValue) {
            svgPath = argv[++i];
        } else if (arg == "--plugin" && hasValue) {
            pluginPath = argv[++i];
        } else if (arg == "--keep" && hasValue) {
            if (!scene::parseCount(argv[++i], options.keepLights)) {
                std::fprintf(stderr, "rokhost: --keep expects a count, got '%s'\n", argv[i]);
                return kUsage;
            }
        } else if (arg == "--version") {
            std::printf("rokhost %s (rokSDK %s)\n", ROK_SDK_VERSION, ROK_SDK_VERSION);
            return kClean;
        } else if (arg == "--help" || arg == "-h") {
            printHelp();
            return kClean;
        } else if (!arg.empty() && arg[0] != '-' && !sceneGiven) {
            scenePath = arg;
            sceneGiven = true;
        } else {
            std::fprintf(stderr, "rokhost: unexpected argument '%s'\n%s", arg.c_str(), kUsageText);
            return kUsage;
        }
    }

    std::error_code folderCheck;
    if (std::filesystem::is_directory(scenePath, folderCheck)) {
        std::fprintf(stderr, "rokhost: '%s' is a folder, not a scene\n", scenePath.c_str());
        return kScriptError;
    }
    std::ifstream sceneFile(scenePath, std::ios::binary);
    if (!sceneFile) {
        std::fprintf(stderr, "rokhost: cannot open scene '%s'\n", scenePath.c_str());
        return kScriptError;
    }
    PluginLibrary library;
    std::string error;
    if (!library.open(pluginPath, error)) {
        std::fprintf(stderr, "rokhost: %s\n", error.c_str());
        return kPluginError;
    }
    // A factory that gives no class at all makes the library unusable: one call, unrecorded,
    // and the stand-in host left as it was, but for a block the probe leaked.
    if (!probeFactory(library.factory())) {
        std::fprintf(stderr, "rokhost: plug-in '%s': CreateObjClass gave no class (null)\n",
                     pluginPath.c_str());
        return kPluginError;
    }
    if (!options.quiet)
        std::printf("== plug-in '%s': factory CreateObjClass; %s\n", pluginPath.c_str(),
                    library.frameworkExports().c_str());

    int status = kClean;
    {
        SceneRunner runner(library.factory(), stdout, options);
        runner.setValueText(library.valueText());
        std::string sceneName = scenePath.substr(scenePath.find_last_of("/\\") + 1);
        if (!runner.run(sceneFile, sceneName, error)) {
            std::fflush(stdout);
            std::fprintf(stderr, "rokhost: %s\n", error.c_str());
            status = kScriptError;
        }
        if (!runner.finish() && status == kClean) status = kLeaks;
    }
    if (!svgPath.empty() && !writeLightsSvg(svgPath, extentGiven ? &extent : nullptr, error)) {
        std::fprintf(stderr, "rokhost: %s\n", error.c_str());
        if (status == kClean) status = kUsage;
    }
    // A transcript that could not be written is no clean run.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "rokhost: the transcript could not be written\n");
        if (status == kClean) status = kUsage;
    }
    return status;
}
