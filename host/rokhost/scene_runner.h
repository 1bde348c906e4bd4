// scene_runner.h: runs a scene against the classes of one plug-in, as the engine would, and
// writes the transcript. The runner owns the classes and objects it makes and deletes what
// is left when the scene ends; a command that fails its checks changes nothing.
#ifndef ROK_SCENE_RUNNER_H
#define ROK_SCENE_RUNNER_H

#include <cstdio>
#include <istream>
#include <map>
#include <string>
#include <vector>

#include "engine/plugin_abi.h"
#include "plugin_library.h"
#include "scene.h"

struct RunOptions {
    bool quiet = false;      // only the console and the final report
    int32_t keepLights = 0;  // lights the effect library keeps; 0: all
};

class SceneRunner {
public:
    SceneRunner(PluginFactory factory, std::FILE* out, const RunOptions& options);
    SceneRunner(const SceneRunner&) = delete;
    SceneRunner& operator=(const SceneRunner&) = delete;
    ~SceneRunner();

    // The plug-in's rokParam::GetValueText, for the commands that show a record's text.
    void setValueText(PluginLibrary::ValueText valueText) { valueText_ = valueText; }
    // Runs every command of the scene; stops at the first error, with "NAME:LINE: what".
    bool run(std::istream& scene, const std::string& sceneName, std::string& error);
    // Deletes the objects and classes still there, then writes the final report.
    // True when the leak tracker holds nothing and saw no release of an unknown block.
    bool finish();

private:
    struct ClassEntry {
        PluginClass object;
        std::string name;  // as set up; empty until then
    };
    struct ObjectEntry {
        PluginObject object;
        PluginClass owner;
        uint64_t order;  // when it was made: the host deletes what is left oldest first
    };

    bool execute(const scene::Command& command, std::string& error);
    bool needClass(std::string& error);
    bool spawn(const scene::Command& command, bool throughWorld, std::string& error);
    bool apply(const std::string& path, std::string& error);
    bool classHook(const scene::Command& command, PluginClass cls, std::string& error);
    bool objectHook(const scene::Command& command, std::string& error);
    bool fillData(const std::vector<std::string>& words, std::size_t first, std::string& error);
    std::string dataText() const;                  // the first bytes of the host's data buffer
    std::string className(const void* cls) const;  // "class N 'NAME'", or "null"
    void deleteClass(std::size_t index);
    void deleteObjectsInOrder();
    void showCalls();
    void line(const char* format, ...);  // one line of the transcript
    void write(const char* text, std::size_t length);
    void writeIfFull();                  // after a line appended to pending_ straight away
    void writePending();                 // the transcript so far, to out
    void note(const char* format, ...);  // a result, shown after the command's host calls

    PluginFactory factory_;
    PluginLibrary::ValueText valueText_ = nullptr;
    std::FILE* out_;
    RunOptions options_;
    std::vector<ClassEntry> classes_;
    long current_ = -1;  // index into classes_
    std::map<std::string, ObjectEntry> objects_;
    uint64_t nextObject_ = 0;
    std::map<const void*, int> blockNumbers_;
    int nextBlock_ = 1;
    std::vector<std::string> notes_;
    std::string pending_;  // transcript not yet written to out_
    static constexpr std::size_t kShownDataBytes = 16;
    unsigned char data_[256] = {};  // the buffer the data hooks get; the host owns it
};

#endif  // ROK_SCENE_RUNNER_H
