// The commands that make, pick, set up and delete a class, and work on its settings.
#include <cstring>

#include "qvStandin.h"
#include "rokQObjClass.h"
#include "scene/commands.h"
#include "scene/handlers.h"
#include "scene/session.h"

namespace scene {

// Makes a class through the factory and makes it the current one. The next free handle is read
// before and after the factory runs, so the entry keeps the span of handles taken during that
// call; any work moved between the two reads would widen the span. A factory that gives nothing is
// a noted result, not a failure.
bool onClass(Session& session, const Command&, std::string&) {
    const int32_t handlesFrom = qvObj_NextHandle();
    PluginClass made = session.factory.make();
    if (!made) {
        session.current = -1;  // the factory gave nothing: no class is current
        session.transcript.note() << "factory: no class (null)";
        return true;
    }
    session.classes.push_back({made, "", handlesFrom, qvObj_NextHandle()});
    // The index counts from 0 but the transcript from 1: the first class is stored as 0 and shown
    // as "factory: class 1".
    session.current = static_cast<long>(session.classes.size() - 1);
    session.transcript.note() << "factory: class " << session.current + 1;
    return true;
}

// Searches in order of making, so the earliest of several classes set up under one name wins. A
// failed search leaves the current class as it was.
bool onUse(Session& session, const Command& command, std::string& error) {
    const std::string_view name = command.args()[0];
    for (std::size_t i = 0; i < session.classes.size(); ++i) {
        if (session.classes[i].name == name) {
            session.current = static_cast<long>(i);
            return true;
        }
    }
    error = "no class set up as '" + excerpt(name) + "'";
    return false;
}

// The optional fourth argument names the class to chain after. It is resolved before Setup runs,
// so a refused line leaves the class and its entry untouched.
bool onSetup(Session& session, const Command& command, std::string& error) {
    const WordSpan args = command.args();
    PluginClass cls = session.currentClass();
    PluginClass next;
    if (args.size() == 4) {
        next = session.classSetUpAs(args[3]);
        if (!next) {
            error = "no class set up as '" + excerpt(args[3]) + "' to chain after";
            return false;
        }
        if (next == cls) {
            error = "a class cannot be chained after itself";
            return false;
        }
    }
    cls.Setup(HostText(args[0]), HostText(args[1]), HostText(args[2]), next);
    // Copies the word, since the arguments are views that end with the parsed line; onUse finds
    // the class by this copy.
    session.classes[static_cast<std::size_t>(session.current)].name.assign(args[0]);
    session.transcript.note() << "class ID " << cls.GetClassID();
    return true;
}

bool onModule(Session& session, const Command& command, std::string&) {
    session.currentClass().SetModule(HostText(command.args()[0]));
    return true;
}

bool onParams(Session& session, const Command&, std::string&) {
    session.currentClass().PrintParams();
    return true;
}

// Parses the whole value into a local buffer first, so a value that does not parse leaves the
// setting unchanged.
bool onSet(Session& session, const Command& command, std::string& error) {
    const WordSpan args = command.args();
    rokParam* record = session.currentClass().GetParam(HostText(args[0]));
    if (record == nullptr) {
        error = "the class has no parameter '" + excerpt(args[0]) + "'";
        return false;
    }
    if (record->value == nullptr) {  // the framework accepts a record bound to nothing
        error =
            "parameter '" + excerpt(args[0]) + "' is bound to no value: the host cannot write it";
        return false;
    }
    // Only a string has a current length to measure; every other kind passes 0.
    std::size_t currentLength =
        record->kind == PARAM_STRING ? std::strlen(static_cast<const char*>(record->value)) : 0;
    std::vector<unsigned char> bytes;
    std::string what;
    if (!parseValue(record->kind, args.from(1), currentLength, bytes, what)) {
        error = "parameter '" + excerpt(args[0]) + "': " + what;
        return false;
    }
    // Writes straight into the memory the record points to. The class is not told here:
    // onParamChanged does that, as a command of its own.
    std::memcpy(record->value, bytes.data(), bytes.size());
    session.transcript.note() << "host writes " << bytes.size() << " bytes to '"
                              << escaped(record->name) << "' (kind " << record->kind << ")";
    return true;
}

bool onCreate(Session& session, const Command&, std::string&) {
    session.transcript.note() << "result " << resultCode(session.currentClass().Create());
    return true;
}

bool onRefs(Session& session, const Command&, std::string&) {
    session.transcript.note() << "references " << session.currentClass().GetRefCount();
    return true;
}

// Without an argument the hook gets null, not an empty name.
bool onSave(Session& session, const Command& command, std::string&) {
    PluginClass cls = session.currentClass();
    int result = command.args().empty() ? cls.Save(nullptr) : cls.Save(HostText(command.args()[0]));
    session.transcript.note() << "result " << result;
    return true;
}

bool onBackup(Session& session, const Command&, std::string&) {
    if (session.currentClass().Backup() != 0)
        session.transcript.note() << "result nonzero (copied)";
    else
        session.transcript.note() << "result 0 (nothing copied)";
    return true;
}

bool onDeleteClass(Session& session, const Command&, std::string& error) {
    PluginClass cls = session.currentClass();
    int held = 0;
    // Counts by the owner that onObject stored when it made each object, without calling into the
    // objects.
    for (const auto& object : session.objects) held += object.second.owner == cls ? 1 : 0;
    if (held > 0) {
        error = "the class still has " + std::to_string(held) +
                " object(s): delete them before the class";
        return false;
    }
    // Erasing destroys the stored entry, so a copy is kept to destroy the class with afterwards.
    ClassEntry deleted = session.classes[static_cast<std::size_t>(session.current)];
    session.classes.erase(session.classes.begin() + session.current);
    // Later classes move down one place: with three classes, deleting class 1 makes the old class
    // 2 number 1. No class is current until another command picks one.
    session.current = -1;
    deleted.destroy();
    return true;
}

}  // namespace scene
