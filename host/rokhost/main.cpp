// rokhost: the reference host. Loads a plug-in built on the framework, calls its factory and
// runs a scene script against its classes, printing what the plug-in asked of the host.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "command_line.h"
#include "plugin_library.h"
#include "qvStandin.h"
#include "scene/commands.h"
#include "scene/runner.h"
#include "svg.h"
#include "validator.h"

namespace {

// A crash in the plug-in ends the process by its signal, or on Windows with its exception code
// (crash.h).
enum ExitStatus { kClean = 0, kUsage = 1, kScriptError = 2, kPluginError = 3, kLeaks = 4 };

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

int validate(int argc, char** argv) {
    ValidateOptions options;
    std::string error;
    // A command line the validator cannot use is status 2, as a report it cannot write: a
    // plug-in's failure is 1 or 3.
    if (!parseValidateArguments(argc, argv, 2, options, error)) {
        std::fprintf(stderr, "rokhost validate: %s\n%s", error.c_str(), kValidateUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(kValidateUsage, stdout);
        return kClean;
    }
    return runValidator(options);
}

// Whether path names something; false too when it cannot be looked at (a folder that may not
// be searched, a loop of links): these are paths the user did not name, never a reason to stop.
bool pathExists(const std::string& path) {
    std::error_code status;
    return std::filesystem::exists(path, status);
}

// The defaults: beside the program in a build tree; in an installed SDK, in its folders of
// samples.
HostOptions defaultOptions() {
    HostOptions options;
    const std::string folder = PluginLibrary::programFolder();
    options.pluginPath = folder + "/tul_lamp1" + PluginLibrary::fileSuffix();
    if (!pathExists(options.pluginPath))
        options.pluginPath = folder + "/../lib/rok/plugins/tul_lamp1" + PluginLibrary::fileSuffix();
    options.scenePath = ROK_DEFAULT_SCENE;
    if (!pathExists(options.scenePath))
        options.scenePath = folder + "/../share/rokSDK/scenes/sample.scene";
    return options;
}

// Opens the scene; false with the message printed.
bool openScene(const std::string& path, std::ifstream& file) {
    std::error_code folderCheck;
    if (std::filesystem::is_directory(path, folderCheck)) {
        std::fprintf(stderr, "rokhost: '%s' is a folder, not a scene\n", path.c_str());
        return false;
    }
    file.open(path, std::ios::binary);
    if (file) return true;
    std::fprintf(stderr, "rokhost: cannot open scene '%s'\n", path.c_str());
    return false;
}

// Loads the plug-in and checks that its factory gives a class; false with the message printed.
bool loadPlugin(const std::string& path, PluginLibrary& library) {
    std::string error;
    if (!library.open(path, error)) {
        std::fprintf(stderr, "rokhost: %s\n", error.c_str());
        return false;
    }
    // A factory that gives no class at all makes the library unusable: one call, unrecorded,
    // and the stand-in host left as it was, but for a block the probe leaked.
    if (probeFactory(library.factory())) return true;
    std::fprintf(stderr, "rokhost: plug-in '%s': CreateObjClass gave no class (null)\n",
                 path.c_str());
    return false;
}

// Runs the scene and writes the transcript; the lights held at the end go to kept. unwritten:
// whether a write of the transcript failed.
int runScene(const HostOptions& options, const PluginLibrary& library, std::istream& sceneFile,
             scene::KeptLights& kept, bool& unwritten) {
    int status = kClean;
    SceneRunner runner(library.factory(), stdout, options.run);
    runner.setValueText(library.valueText());
    runner.transcript().pluginLine(options.pluginPath, library.frameworkExports());
    const std::string& path = options.scenePath;
    const std::string sceneName = path.substr(path.find_last_of("/\\") + 1);
    std::string error;
    if (!runner.run(sceneFile, sceneName, error)) {
        std::fflush(stdout);
        std::fprintf(stderr, "rokhost: %s\n", error.c_str());
        status = kScriptError;
    }
    if (!runner.finish() && status == kClean) status = kLeaks;
    unwritten = runner.transcript().writeFailed();
    if (!options.svgPath.empty()) kept = runner.keptLights();
    return status;
}

// "SCENE with PLUGIN", by their file names: the picture's title.
std::string pictureTitle(const HostOptions& options) {
    auto fileName = [](const std::string& path) {
        return path.substr(path.find_last_of("/\\") + 1);
    };
    return fileName(options.scenePath) + " with " + fileName(options.pluginPath);
}

int run(const HostOptions& options) {
    std::ifstream sceneFile;
    if (!openScene(options.scenePath, sceneFile)) return kScriptError;
    PluginLibrary library;
    if (!loadPlugin(options.pluginPath, library)) return kPluginError;
    scene::KeptLights kept;
    bool unwritten = false;
    int status = runScene(options, library, sceneFile, kept, unwritten);
    std::string error;
    if (!options.svgPath.empty() &&
        !writeLightsSvg(options.svgPath, kept, pictureTitle(options),
                        options.extentGiven ? &options.extent : nullptr, error)) {
        std::fprintf(stderr, "rokhost: %s\n", error.c_str());
        if (status == kClean) status = kUsage;
    }
    // A transcript that could not be written is no clean run.
    if (unwritten || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "rokhost: the transcript could not be written\n");
        if (status == kClean) status = kUsage;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "validate") == 0) return validate(argc, argv);
    HostOptions options = defaultOptions();
    std::string message;
    if (!parseCommandLine(argc, argv, options, message)) {
        std::fputs(message.c_str(), stderr);
        return kUsage;
    }
    switch (options.action) {
        case HostOptions::Action::Help:
            printHelp();
            return kClean;
        case HostOptions::Action::HelpMarkdown:
            std::fputs(scene::commandTableMarkdown().c_str(), stdout);
            return kClean;
        case HostOptions::Action::Version:
            std::printf("rokhost %s (rokSDK %s)\n", ROK_SDK_VERSION, ROK_SDK_VERSION);
            return kClean;
        case HostOptions::Action::Run:
            break;
    }
    return run(options);
}
