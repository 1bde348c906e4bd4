// The commands that reach every other hook of the class and of its objects, one each.
#include <cstdio>
#include <cstring>

#include "rokQObjClass.h"
#include "scene/commands.h"
#include "scene/handlers.h"
#include "scene/session.h"

namespace scene {

namespace {

// The object data hooks by their scene names, each with the size its data has.
struct ObjectDataHook {
    // The word a scene line gives as its second argument, matched exactly.
    const char* name;
    // Takes the address of a data pointer, not the pointer itself, so the hook can move it past
    // what it read or wrote.
    void (PluginObject::*call)(unsigned char** data);
    // Called on the same object just before the hook, to size the buffer the hook works in.
    rokULong (PluginObject::*size)();
    const char* sizeName;  // how a refusal names the size
};
// Load and save of a pair share one size hook, so each pair works on a buffer of the same size.
// onObjectData picks its row here, but its refusal message spells the words out and has to follow
// a change of this table.
const ObjectDataHook kObjectDataHooks[] = {
    {"load", &PluginObject::LoadData, &PluginObject::GetDataSize, "the object's data size"},
    {"save", &PluginObject::SaveData, &PluginObject::GetDataSize, "the object's data size"},
    {"load-2", &PluginObject::LoadData_2, &PluginObject::GetDataSize_2, "the object's data size 2"},
    {"save-2", &PluginObject::SaveData_2, &PluginObject::GetDataSize_2, "the object's data size 2"},
};

constexpr char kClassDataSize[] = "the class's data size";

}  // namespace

// Runs the static creation hook on two blocks of host memory, the entity and the session's data
// buffer, and shows both afterwards. The 0 given to prepareData is where the data words begin
// among the arguments; onObjectData passes 2, its first two being the object and the hook.
bool onStaticCreate(Session& session, const Command& command, std::string& error) {
    PluginClass cls = session.currentClass();
    if (!session.prepareData(cls.GetDataSize(), kClassDataSize, command.args(), 0, error))
        return false;
    // Zeroed before the call, so a nonzero word in the transcript was put there while the hook
    // ran.
    uint32_t entity[16] = {};
    rokLong result =
        cls.CreateCustomStatic(reinterpret_cast<rokQEntityRef*>(entity), session.data.data());
    session.transcript.note() << "result " << resultCode(result);
    {
        // The inner block ends this line object's life before the data note below is started.
        TranscriptLine words = session.transcript.note();
        words << "entity";
        for (uint32_t word : entity) words << " " << word;
    }
    session.transcript.note() << "data" << session.shownData();
    return true;
}

// The buffer is sized by the class's own GetDataSize before the hook sees it, and a refusal there
// means the hook is not called. The data is shown after the call, so it includes what the hook
// changed in place.
bool onLoadData(Session& session, const Command& command, std::string& error) {
    PluginClass cls = session.currentClass();
    if (!session.prepareData(cls.GetDataSize(), kClassDataSize, command.args(), 0, error))
        return false;
    cls.LoadData(session.data.data());
    session.transcript.note() << "data" << session.shownData();
    return true;
}

// Takes the same steps as onLoadData; even a hook that fills the buffer itself has it prepared
// from the arguments first.
bool onSaveData(Session& session, const Command& command, std::string& error) {
    PluginClass cls = session.currentClass();
    if (!session.prepareData(cls.GetDataSize(), kClassDataSize, command.args(), 0, error))
        return false;
    cls.SaveData(session.data.data());
    session.transcript.note() << "data" << session.shownData();
    return true;
}

bool onDataSize(Session& session, const Command&, std::string&) {
    session.transcript.note() << "data size " << session.currentClass().GetDataSize();
    return true;
}

bool onInfo(Session& session, const Command&, std::string&) {
    session.currentClass().PrintInfo();
    return true;
}

// The hook writes only to a C stream, so its text is caught in a temporary file and read back into
// one escaped note.
bool onComments(Session& session, const Command&, std::string& error) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        error = "no temporary file for the comments";
        return false;
    }
    session.currentClass().PrintComments(file);
    // A stream that was just written must be flushed or repositioned before it is read, and
    // reading has to start at the first byte.
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char chunk[4096];
    // Reads until a read gives nothing: 5000 bytes arrive as 4096, then 904, then 0. Appending by
    // count keeps zero bytes within the text.
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    // Closing also removes the temporary file.
    std::fclose(file);
    session.transcript.note() << "comments \"" << escaped(text) << "\"";
    return true;
}

// Hands the class its own record, found by name, and writes no value itself; a scene changes the
// value beforehand with the command behind onSet.
bool onParamChanged(Session& session, const Command& command, std::string& error) {
    PluginClass cls = session.currentClass();
    rokParam* record = cls.GetParam(HostText(command.args()[0]));
    if (record == nullptr) {
        error = "the class has no parameter '" + excerpt(command.args()[0]) + "'";
        return false;
    }
    cls.ParamChanged(record);
    return true;
}

bool onIdentify(Session& session, const Command& command, std::string&) {
    session.transcript.note() << "identify "
                              << session.currentClass().Identify(HostText(command.args()[0]));
    return true;
}

bool onSetClassId(Session& session, const Command& command, std::string& error) {
    int32_t id;
    if (!parseInt(command.args()[0], id)) {
        error = "expected a class ID, got '" + excerpt(command.args()[0]) + "'";
        return false;
    }
    PluginClass cls = session.currentClass();
    cls.SetClassID(static_cast<rokULong>(id));
    // Shows the ID the class reports after the call, not the number that was given.
    session.transcript.note() << "class ID " << cls.GetClassID();
    return true;
}

bool onClassId(Session& session, const Command&, std::string&) {
    session.transcript.note() << "class ID " << session.currentClass().GetClassID();
    return true;
}

// Null is told apart from a class the host has no number for: classNumber gives 0 for the latter,
// which is free to mean that because numbers start at 1.
bool onNext(Session& session, const Command&, std::string&) {
    const void* next = session.currentClass().GetNext();
    const std::size_t number = session.classNumber(next);
    TranscriptLine shown = session.transcript.note();
    if (next == nullptr)
        shown << "next null";
    else if (number == 0)
        shown << "next a class the host did not make";
    else
        session.describeClass(shown << "next class ", number);
    return true;
}

// Without an argument, next stays a default-made PluginClass and is passed on as such, as onSetup
// does when it gets three arguments.
bool onSetNext(Session& session, const Command& command, std::string& error) {
    PluginClass next;
    if (!command.args().empty()) {
        next = session.classSetUpAs(command.args()[0]);
        if (!next) {
            error = "no class set up as '" + excerpt(command.args()[0]) + "'";
            return false;
        }
    }
    session.currentClass().SetNext(next);
    return true;
}

// The integer picks the GetParam that looks up by position instead of by name. A place without a
// record is a noted result, not a failure, so a scene can probe past the last one; only a word
// that is no integer fails.
bool onParamAt(Session& session, const Command& command, std::string& error) {
    int32_t index;
    if (!parseInt(command.args()[0], index)) {
        error = "expected an index, got '" + excerpt(command.args()[0]) + "'";
        return false;
    }
    rokParam* record = session.currentClass().GetParam(index);
    if (record == nullptr) {
        session.transcript.note() << "no record at " << index;
        return true;
    }
    TranscriptLine shown = session.transcript.note();
    shown << "record " << index << ": '" << escaped(record->name) << "' kind " << record->kind;
    // The value's text is optional: without this function the line ends after the kind.
    if (session.valueText != nullptr) {
        char text[ROK_VALUE_TEXT_SIZE];
        // Lives until the end of the block, so it covers the call through the bare function
        // pointer below.
        engine::HookCall calling("rokParam::GetValueText");
        session.valueText(record, text);
        shown << " = \"" << escaped(text) << "\"";
    }
    return true;
}

bool onAddRef(Session& session, const Command&, std::string&) {
    session.currentClass().AddRef();
    return true;
}

// Only calls the hook: the session's entry for the class stays, and onDeleteClass is what removes
// it.
bool onRelease(Session& session, const Command&, std::string&) {
    session.currentClass().Release();
    return true;
}

// Finds the object, then the hook, then prepares the data, so an unknown name or unfit data is
// refused before the data hook runs.
bool onObjectData(Session& session, const Command& command, std::string& error) {
    ObjectEntry* entry = session.findObject(command.args()[0], error);
    if (entry == nullptr) return false;
    const std::string_view name = command.args()[1];
    const ObjectDataHook* hook = nullptr;
    for (const ObjectDataHook& each : kObjectDataHooks)
        if (name == each.name) hook = &each;
    if (hook == nullptr) {
        error = "expected the hook load, save, load-2 or save-2, got '" + excerpt(name) + "'";
        return false;
    }
    PluginObject object = entry->object;
    // The data words start at argument 2, after the object's name and the hook's.
    if (!session.prepareData((object.*hook->size)(), hook->sizeName, command.args(), 2, error))
        return false;
    unsigned char* start = session.data.data();
    // A second pointer, because the hook may change the one it is given; start stays put to
    // measure from. A hook that advances it past 12 bytes shows "cursor moved by 12", one that
    // leaves it alone shows 0.
    unsigned char* cursor = start;
    (object.*hook->call)(&cursor);
    long moved = static_cast<long>(cursor - start);
    session.transcript.note() << "data" << session.shownData() << ", cursor moved by " << moved;
    return true;
}

bool onObjectSize(Session& session, const Command& command, std::string& error) {
    ObjectEntry* entry = session.findObject(command.args()[0], error);
    if (entry == nullptr) return false;
    PluginObject object = entry->object;
    session.transcript.note() << "data size " << object.GetDataSize() << ", size 2 "
                              << object.GetDataSize_2();
    return true;
}

// Asks the object itself for its class instead of using the owner stored in its entry, so the
// transcript shows the plug-in's own answer. The three cases are those of onNext.
bool onObjectClass(Session& session, const Command& command, std::string& error) {
    ObjectEntry* entry = session.findObject(command.args()[0], error);
    if (entry == nullptr) return false;
    PluginObject object = entry->object;
    const void* cls = object.GetClass();
    const std::size_t number = session.classNumber(cls);
    TranscriptLine shown = session.transcript.note();
    if (cls == nullptr)
        shown << "class null";
    else if (number == 0)
        shown << "class unknown to the host";
    else
        session.describeClass(shown << "class ", number);
    // Added to the same line in all three cases, so the name is shown even when the class is null.
    shown << ", name '" << escaped(object.GetName()) << "'";
    return true;
}

}  // namespace scene
