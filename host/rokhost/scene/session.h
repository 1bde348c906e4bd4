// scene/session.h: what the command handlers work on, private to the scene runner: the
// classes and objects a scene made (owned by the session until it deletes them), the buffer
// the data hooks get (owned by the host), and the transcript the results go to (not owned).
// A handler checks what it needs before its first call into the plug-in, so that a command
// that fails leaves the plug-in as it was.
#ifndef ROK_SCENE_SESSION_H
#define ROK_SCENE_SESSION_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/plugin_abi.h"
#include "plugin_library.h"
#include "scene/report.h"
#include "scene/words.h"
#include "transcript.h"

namespace scene {

// The plug-in interface takes its texts as char*, which the plug-in only reads: each call
// gets a copy of its own, alive until the call returns.
class HostText {
public:
    explicit HostText(std::string_view text) : bytes_(text) {}
    operator char*() { return &bytes_[0]; }  // NOLINT(google-explicit-constructor)

private:
    std::string bytes_;
};

// A scene's word is shown as any text is; the host's own overloads stay in view.
using ::escaped;
inline Escaped escaped(std::string_view text) { return {text.data(), text.size()}; }

struct ClassEntry {
    PluginClass object;
    std::string name;  // as set up; empty until then
    // The stand-in's variable handles its construction took, [from, to): given back when the
    // class is deleted.
    int32_t handlesFrom = 0;
    int32_t handlesTo = 0;
    void destroy();  // deletes the class and gives its handles back
};

struct ObjectEntry {
    PluginObject object;
    PluginClass owner;
    uint64_t order;  // when it was made: the host deletes what is left oldest first
};

struct Session {
    Session(PluginFactory classFactory, Transcript& out) : factory(classFactory), transcript(out) {}

    PluginFactory factory;
    PluginLibrary::ValueText valueText = nullptr;  // the plug-in's rokParam::GetValueText
    Transcript& transcript;
    std::vector<ClassEntry> classes;                          // in the order they were made
    long current = -1;                                        // index into classes; -1: none
    std::map<std::string, ObjectEntry, std::less<>> objects;  // found by a view of the name
    uint64_t nextObject = 0;
    static constexpr std::size_t kShownDataBytes = 16;
    static constexpr std::size_t kLeastDataBytes = 256;  // the buffer is never smaller
    static constexpr std::size_t kMostDataBytes = std::size_t{1} << 20;  // nor larger: 1 MiB
    std::vector<unsigned char> data;    // the buffer the data hooks get, zeroed by prepareData
    bool keepLostSpawns = false;        // whether the spawns below are kept at all
    std::vector<LostSpawn> lostSpawns;  // the spawns that made no light, for the picture
    int64_t lostSpawnCount = 0;         // all of them; the first kMostLostKept are kept

    // The current class; false with a message when there is none.
    bool needClass(std::string& error) const { return current >= 0 || noClass(error); }
    PluginClass currentClass() const {
        return current >= 0 ? classes[static_cast<std::size_t>(current)].object : PluginClass();
    }
    // The class set up as name (the latest so named), or null.
    PluginClass classSetUpAs(std::string_view name) const;
    // The object kept as name; null with a message when there is none.
    ObjectEntry* findObject(std::string_view name, std::string& error);
    // Makes data size bytes long (at least kLeastDataBytes), all 0, then puts words[first...]
    // (each 0 to 255) at its start; false with a message, data untouched, when a word is no
    // byte or size is over kMostDataBytes. whose names what reported size ("the class's
    // data size").
    bool prepareData(rokULong size, const char* whose, WordSpan words, std::size_t first,
                     std::string& error);
    // The first bytes of data, as the notes show them after "data".
    HexBytes shownData() const { return hexBytes(data.data(), kShownDataBytes); }
    // The number of the class at cls, counted from 1 in the order they were made; 0 for null
    // and for a class the host did not make.
    std::size_t classNumber(const void* cls) const;
    // "N 'NAME'" (the name once it is set up): a class the host made, after "class ".
    void describeClass(TranscriptLine& line, std::size_t number) const;

    bool noClass(std::string& error) const;  // false, with needClass's message

    // At the end: the objects left, oldest first, then the classes in the order they were made.
    void deleteEverything();
};

}  // namespace scene

#endif  // ROK_SCENE_SESSION_H
