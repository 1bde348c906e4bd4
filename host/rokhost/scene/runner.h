// scene/runner.h: runs a scene against the classes of one plug-in, as the engine would, and
// writes the transcript. The runner owns the classes and objects it makes and deletes what
// is left when the scene ends; a command that fails its checks changes nothing.
#ifndef ROK_SCENE_RUNNER_H
#define ROK_SCENE_RUNNER_H

#include <cstdio>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "crash.h"
#include "engine/plugin_abi.h"
#include "plugin_library.h"
#include "scene/report.h"
#include "transcript.h"

namespace scene {
struct Session;
}

struct RunOptions {
    bool quiet = false;      // only the console and the final report
    int32_t keepLights = 0;  // lights the effect library keeps; 0: all
    // The host's crash report (crash.h) while the runner lives; off where another handler must
    // see the crash (a fuzzer's).
    bool crashReport = true;
    // The spawns that made no light kept for the picture (--svg), which alone shows them.
    bool picture = false;
};

class SceneRunner {
public:
    // Writes the transcript to out (not owned).
    SceneRunner(PluginFactory factory, std::FILE* out, const RunOptions& options);
    SceneRunner(const SceneRunner&) = delete;
    SceneRunner& operator=(const SceneRunner&) = delete;
    ~SceneRunner();

    // The plug-in's rokParam::GetValueText, for the commands that show a record's text.
    void setValueText(PluginLibrary::ValueText valueText);
    Transcript& transcript() { return transcript_; }
    // Runs every command of the scene; stops at the first error, with "NAME:LINE: what".
    bool run(std::istream& scene, const std::string& sceneName, std::string& error);
    // Deletes the objects and classes still there, then writes the final report.
    // True when the leak tracker holds nothing and saw no release of an unknown block.
    bool finish();
    // The lights the effect library holds now, with their settings, from the stand-in.
    scene::KeptLights keptLights() const;

private:
    void reportCalls();  // the host calls the plug-in made since the last report

    RunOptions options_;
    Transcript transcript_;
    std::unique_ptr<crash::CrashGuard> crashGuard_;  // after the transcript it writes out
    std::unique_ptr<scene::Session> session_;
    scene::CallReport callReport_;
    std::vector<scene::HostCall> calls_;  // kept from command to command for its room
    std::string echoed_;  // the line the transcript echoes, kept from line to line for its room
};

#endif  // ROK_SCENE_RUNNER_H
