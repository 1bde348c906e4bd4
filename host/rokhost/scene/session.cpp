// The state the command handlers share, and the helpers more than one of them needs.
#include "scene/session.h"

#include <algorithm>
#include <cstring>

#include "qvStandin.h"
#include "scene/words.h"

namespace scene {

bool Session::noClass(std::string& error) const {
    error = "no class to work on: make one with 'class' (or pick one with 'use NAME')";
    return false;
}

PluginClass Session::classSetUpAs(std::string_view name) const {
    PluginClass found;
    // The loop runs on past a match, so a later class replaces an earlier one of the same name. An
    // empty name matches classes not yet set up.
    for (const ClassEntry& entry : classes)
        if (entry.name == name) found = entry.object;
    return found;
}

ObjectEntry* Session::findObject(std::string_view name, std::string& error) {
    auto found = objects.find(name);
    // Points into the map's own node: adding or erasing other objects leaves it valid, erasing
    // this one does not.
    if (found != objects.end()) return &found->second;
    error = "there is no object '" + excerpt(name) + "'";
    return nullptr;
}

bool Session::prepareData(rokULong size, const char* whose, WordSpan words, std::size_t first,
                          std::string& error) {
    // The plug-in reads and writes as many bytes as it reports: the buffer must hold them all.
    if (size > kMostDataBytes) {
        error = std::string(whose) + " " + std::to_string(size) + " is over the host's limit of " +
                std::to_string(kMostDataBytes) + " bytes";
        return false;
    }
    // Bytes gather here first, so that a bad word halfway returns before data has changed.
    std::vector<unsigned char> given;
    for (std::size_t i = first; i < words.size(); ++i) {
        int32_t byte;
        if (!parseInt(words[i], byte) || byte < 0 || byte > 255) {
            error = "expected a byte 0 to 255, got '" + excerpt(words[i]) + "'";
            return false;
        }
        given.push_back(static_cast<unsigned char>(byte));
    }
    // The largest of the three wins: size 300 with 2 words gives 300 bytes, size 10 with 2 words
    // gives 256.
    data.assign(std::max({kLeastDataBytes, static_cast<std::size_t>(size), given.size()}), 0);
    std::copy(given.begin(), given.end(), data.begin());
    return true;
}

std::size_t Session::classNumber(const void* cls) const {
    if (cls == nullptr) return 0;
    for (std::size_t i = 0; i < classes.size(); ++i)
        if (classes[i].object.address() == cls) return i + 1;
    return 0;
}

// number must be 1 to classes.size(); the 0 classNumber may answer has to be caught by the caller.
void Session::describeClass(TranscriptLine& line, std::size_t number) const {
    const std::string& name = classes[number - 1].name;
    line << number;
    if (!name.empty()) line << " '" << escaped(name) << "'";
}

void ClassEntry::destroy() {
    object.destroy();
    qvObj_GiveBack(handlesFrom, handlesTo);
}

void Session::deleteEverything() {
    // The map runs by name, so pointers to its entries are sorted by order instead: "b" with order
    // 0 goes before "a" with order 1.
    std::vector<const ObjectEntry*> left;
    left.reserve(objects.size());
    for (const auto& object : objects) left.push_back(&object.second);
    std::sort(left.begin(), left.end(),
              [](const ObjectEntry* a, const ObjectEntry* b) { return a->order < b->order; });
    for (const ObjectEntry* entry : left) {
        PluginObject object = entry->object;
        object.destroy();
    }
    // Only now, since left points into the map.
    objects.clear();
    for (ClassEntry& entry : classes) entry.destroy();  // in the order they were made
    classes.clear();
    // With everything emptied a second call does nothing, as when ~SceneRunner follows finish(),
    // and needClass refuses instead of indexing an empty vector.
    current = -1;
}

}  // namespace scene
