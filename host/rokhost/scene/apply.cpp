// apply PATH: the host's side of the autosave round trip. The file is read and every line
// checked before anything is written, so a bad file changes nothing; texts that could not
// come back byte for byte are refused, not cut or changed.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "rokQObjClass.h"
#include "scene/commands.h"
#include "scene/handlers.h"
#include "scene/session.h"

namespace scene {

namespace {

const char kAutosaveHeader[] = "// *** Module autosave ***";

// What an autosave file asks of the class, checked whole before any of it is done.
struct AutosavePlan {
    struct Change {
        rokParam* record;
        std::vector<unsigned char> bytes;
    };
    std::vector<Change> changes;
    std::string module;
    bool moduleSeen = false;
    std::string skipped;  // parameters whose text only their own formatter knows
    std::string unbound;  // parameters bound to no value, which the host cannot write
};

// Adds the record's name to a list of names; a name that fills its array has no end.
void addName(std::string& names, const rokParam& record) {
    if (!names.empty()) names += ", ";
    names.append(record.name, std::find(record.name, record.name + sizeof record.name, '\0'));
}

// Reads one "NAME = VALUE" line into the plan; false with what is wrong with it.
bool planSetting(PluginClass cls, const std::string& text, AutosavePlan& plan, std::string& what) {
    std::size_t equals = text.find(" = ");
    if (equals == std::string::npos) {
        what = "expected 'NAME = VALUE'";
        return false;
    }
    std::string name = text.substr(0, equals), value = text.substr(equals + 3);
    if (name == "module" && !plan.moduleSeen) {
        if (value.size() > kMaxNameLength) {
            what = "module name is longer than 63 characters";
            return false;
        }
        plan.module = value;
        plan.moduleSeen = true;
        return true;
    }
    rokParam* record = cls.GetParam(HostText(name));
    if (record == nullptr) {
        what = "the class has no parameter '" + excerpt(name) + "'";
        return false;
    }
    if (!settableFromText(record->kind)) {
        addName(plan.skipped, *record);
        return true;
    }
    if (record->value == nullptr) {
        addName(plan.unbound, *record);
        return true;
    }
    const std::string_view whole = value;  // a string's text is one word, blanks and all
    LineWords split;
    WordSpan words(&whole, 1);
    if (record->kind != PARAM_STRING) {
        if (!splitWords(value, split, what)) return false;
        words = split.words;
    }
    AutosavePlan::Change change{record, {}};
    std::size_t currentLength =
        record->kind == PARAM_STRING ? std::strlen(static_cast<const char*>(record->value)) : 0;
    std::string refused;
    if (!parseValue(record->kind, words, currentLength, change.bytes, refused)) {
        what = "parameter '" + excerpt(name) + "': " + refused;
        return false;
    }
    plan.changes.push_back(std::move(change));
    return true;
}

// Reads line number of the file into the plan; false with what is wrong with it. crLf: the
// file was written in Windows text mode, each line ending in CR LF (the first line tells).
bool planLine(PluginClass cls, std::string& text, long number, bool& crLf, AutosavePlan& plan,
              std::string& what) {
    if (number == 1) crLf = !text.empty() && text.back() == '\r';
    if (crLf && !text.empty() && text.back() == '\r') text.pop_back();
    if (text.find('\0') != std::string::npos) {
        what = "a zero byte in the line: it cannot be read back";
        return false;
    }
    if (text.find('\r') != std::string::npos) {
        what = "a carriage return in the line: it cannot be read back";
        return false;
    }
    if (number == 1) {
        if (text == kAutosaveHeader) return true;
        what = std::string("expected '") + kAutosaveHeader + "'";
        return false;
    }
    if (text.compare(0, 2, "//") == 0) return true;  // a parameter without text
    return planSetting(cls, text, plan, what);
}

// Reads the whole file into the plan; false with a message naming the file and the line.
bool planFile(PluginClass cls, const std::string& path, AutosavePlan& plan, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open autosave file '" + excerpt(path) + "'";
        return false;
    }
    std::string text;
    bool crLf = false;
    long number = 1;
    for (; std::getline(file, text); ++number) {
        std::string what;
        if (!planLine(cls, text, number, crLf, plan, what)) {
            error = excerpt(path) + ":" + std::to_string(number) + ": " + what;
            return false;
        }
    }
    if (file.bad()) {
        error = excerpt(path) + ": the file could not be read to its end";
        return false;
    }
    if (number == 1) {
        error = excerpt(path) + ": empty, expected '" + kAutosaveHeader + "'";
        return false;
    }
    return true;
}

}  // namespace

bool onApply(Session& session, const Command& command, std::string& error) {
    const std::string path(command.args()[0]);
    std::error_code status;
    if (std::filesystem::is_directory(path, status)) {
        error = "'" + excerpt(path) + "' is a folder, not an autosave file";
        return false;
    }
    PluginClass cls = session.currentClass();
    AutosavePlan plan;
    if (!planFile(cls, path, plan, error)) return false;
    if (plan.moduleSeen) cls.SetModule(HostText(plan.module));
    for (const AutosavePlan::Change& change : plan.changes)
        std::memcpy(change.record->value, change.bytes.data(), change.bytes.size());
    {
        TranscriptLine applied = session.transcript.note();
        applied << "host applies " << plan.changes.size() << " settings";
        if (plan.moduleSeen) applied << " and the module name";
    }
    if (!plan.skipped.empty())
        session.transcript.note() << "host skips " << escaped(plan.skipped)
                                  << ": no text form it can read";
    if (!plan.unbound.empty())
        session.transcript.note() << "host skips " << escaped(plan.unbound)
                                  << ": bound to no value";
    return true;
}

}  // namespace scene
