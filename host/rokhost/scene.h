// scene.h: the reference host's scene language. A scene is a text of lines, each one command
// and its arguments; '#' starts a comment line and blank lines are skipped. This unit only
// reads text: it turns a line into a command and a value text into the bytes of a parameter
// kind, and touches no plug-in.
#ifndef ROK_SCENE_H
#define ROK_SCENE_H

#include <cstdint>
#include <string>
#include <vector>

namespace scene {

enum class Op {
    Class,         // class                          make a class with the plug-in's factory
    Use,           // use NAME                       make the class set up as NAME current
    Setup,         // setup NAME FILE MODULE [NEXT]  name the class, chain it after class NEXT
    Module,        // module TEXT                    SetModule
    Params,        // params                         PrintParams
    Set,           // set PARAM VALUE...             write through the record's value pointer
    Create,        // create                         Create
    Var,           // var NAME VALUE                 set a shared engine variable
    ShowVar,       // show-var NAME                  show a shared engine variable
    Spawn,         // spawn F0 ... F14               CreateCustomDynamic with 15 floats
    SpawnAt,       // spawn-at X Y Z [DX DY DZ]      the same, from a position and an offset
    EventAt,       // event-at X Y Z [DX DY DZ]      through the world's CreateCustomDynamicEvent
    FailEffect,    // fail-effect [COUNT]            the next COUNT effect calls give no light
    Object,        // object NAME                    CreateObj, kept as NAME
    DeleteObject,  // delete-object NAME             delete the object NAME
    Refs,          // refs                           show the class's reference count
    Save,          // save [PATH]                    Save to the class's path or PATH
    Backup,        // backup                         Backup
    Apply,         // apply PATH                     set the parameters an autosave file holds
    DeleteClass,   // delete-class                   delete the current class
    // Every other hook of the class and its objects, one command each.
    StaticCreate,  // static-create [BYTES...]       CreateCustomStatic, host-owned entity and data
    LoadData,      // load-data [BYTES...]           the class's LoadData with a host buffer
    SaveData,      // save-data                      the class's SaveData with a host buffer
    DataSize,      // data-size                      the class's GetDataSize
    Info,          // info                           PrintInfo
    Comments,      // comments                       PrintComments into a host file, shown
    ParamChanged,  // param-changed PARAM            ParamChanged with the named record
    Identify,      // identify KIND                  Identify
    SetClassId,    // set-class-id ID                SetClassID
    ClassId,       // class-id                       GetClassID
    Next,          // next                           GetNext
    SetNext,       // set-next [NAME]                SetNext (no NAME: null)
    ParamAt,       // param-at INDEX                 GetParam by index
    AddRef,        // add-ref                        AddRef
    Release,       // release                        Release
    ObjectData,    // object-data NAME HOOK [BYTES...] an object's LoadData, SaveData, LoadData_2 or
                   // SaveData_2
    ObjectSize,    // object-size NAME               an object's GetDataSize and GetDataSize_2
    ObjectClass,   // object-class NAME              an object's GetClass and GetName
};

// Each command's form, as the help shows it.
struct CommandForm {
    const char* usage;
    const char* meaning;
};
// The table of every command, in the order of Op.
const std::vector<CommandForm>& commandForms();

struct Command {
    Op op;
    std::string name;               // the command's word, unescaped
    std::vector<std::string> args;  // unescaped
};

constexpr std::size_t kMaxNameLength = 63;   // class, module and parameter names
constexpr std::size_t kMaxPathLength = 255;  // file names

// Splits a line into words: blanks separate them, double quotes keep blanks inside one,
// and \xHH, \\ and \" stand for one byte. False with a message for a broken line.
bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& error);
// The length of the line as a transcript shows it: without its trailing CRs and blanks.
std::size_t shownLength(const std::string& line);

// Reads one scene line. Returns false with a message when the line is not a valid command;
// true with empty = true for a blank or comment line.
bool parseLine(const std::string& line, Command& command, bool& empty, std::string& error);

// The bytes that a value of the given parameter kind takes, from its words. currentLength
// is the length of the bound text, for kind 1 (a string may not grow: its room is unknown).
bool parseValue(int32_t kind, const std::vector<std::string>& words, std::size_t currentLength,
                std::vector<unsigned char>& bytes, std::string& error);

// Whether parseValue can read a value of the kind: 1 to 12.
bool settableFromText(int32_t kind);

bool parseFloat(const std::string& word, float& value);
bool parseInt(const std::string& word, int32_t& value);
bool parseCount(const std::string& word, int32_t& value);  // 0 and above

// Bytes outside the printable range as \xHH, for showing names and texts.
std::string escape(const std::string& text);
// The same, cut to 80 characters with "..." when longer: for quoting input in a message.
std::string excerpt(const std::string& text);
// The same, but backslashes stay as they are: for showing a scene line as written.
std::string escapeControls(const std::string& text);
// Appends the bytes as escape() (backslashes true) or escapeControls() shows them.
void appendEscaped(std::string& out, const char* data, std::size_t size, bool backslashes);
// The same into any sink with put(const char*, std::size_t): plain runs go in at once.
template <class Sink>
void escapeInto(Sink& sink, const char* data, std::size_t size, bool backslashes) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < size; ++i) {
        auto c = static_cast<unsigned char>(data[i]);
        if (c >= 0x20 && c < 0x7F && !(c == '\\' && backslashes)) continue;
        sink.put(data + start, i - start);
        start = i + 1;
        if (c == '\n') {
            sink.put("\\n", 2);
        } else if (c == '\\') {
            sink.put("\\\\", 2);
        } else {
            const char* digits = "0123456789ABCDEF";
            const char code[4] = {'\\', 'x', digits[c >> 4], digits[c & 15]};
            sink.put(code, sizeof code);
        }
    }
    sink.put(data + start, size - start);
}

}  // namespace scene

#endif  // ROK_SCENE_H
