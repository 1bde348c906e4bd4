// The hooks group: the hooks a class and its objects offer the engine, each held to what the
// framework documents of it. The data hooks get a host buffer of exactly the size the plug-in
// reports, with guards around it, so that a write past it fails and says by how much.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "guarded_buffer.h"
#include "qvStandin.h"
#include "registry.h"

namespace validator {

namespace {

// The largest buffer the host hands out for a plug-in's data, as the scene host does.
constexpr rokULong kDataLimit = 1048576;

// Empty when the hook kept within the buffer; else which hook wrote how far outside it.
std::string guardFault(const char* hook, const GuardedBuffer& buffer, const char* sizeHook) {
    std::size_t past = buffer.writtenPast(), before = buffer.writtenBefore();
    if (past == 0 && before == 0) return "";
    std::string size = std::to_string(buffer.size()) + " byte(s) " + sizeHook + " reports";
    if (past > 0)
        return std::string(hook) + " wrote " + std::to_string(past) + " byte(s) past the " + size;
    return std::string(hook) + " wrote " + std::to_string(before) + " byte(s) before the " + size;
}

std::string overLimit(const char* sizeHook, rokULong size) {
    return std::string(sizeHook) + " reports " + std::to_string(size) +
           " bytes, over the host's limit of " + std::to_string(kDataLimit);
}

Outcome classData(TestContext& context) {
    PluginClass& cls = context.cls;
    rokULong size = cls.GetDataSize();
    if (size > kDataLimit) return fail(overLimit("GetDataSize", size));
    GuardedBuffer saved(static_cast<std::size_t>(size));
    cls.SaveData(saved.data());
    std::string why = guardFault("SaveData", saved, "GetDataSize");
    if (!why.empty()) return fail(why);
    // What SaveData wrote, read back through LoadData in a buffer of its own.
    GuardedBuffer loaded(static_cast<std::size_t>(size));
    if (size > 0) std::memcpy(loaded.data(), saved.data(), static_cast<std::size_t>(size));
    cls.LoadData(loaded.data());
    why = guardFault("LoadData", loaded, "GetDataSize");
    if (!why.empty()) return fail(why);
    if (cls.GetDataSize() != size)
        return fail("GetDataSize answered " + std::to_string(size) + ", then " +
                    std::to_string(cls.GetDataSize()) + " after SaveData and LoadData");
    return pass("GetDataSize " + std::to_string(size) + ": SaveData and LoadData kept within it");
}

// One pair of an object's data hooks and the size it reports for them.
struct ObjectHooks {
    const char* save;
    const char* load;
    const char* sizeHook;
    rokULong (PluginObject::*size)();
    void (PluginObject::*saveData)(unsigned char**);
    void (PluginObject::*loadData)(unsigned char**);
};

const ObjectHooks kObjectHooks[] = {
    {"SaveData", "LoadData", "GetDataSize", &PluginObject::GetDataSize, &PluginObject::SaveData,
     &PluginObject::LoadData},
    {"SaveData_2", "LoadData_2", "GetDataSize_2", &PluginObject::GetDataSize_2,
     &PluginObject::SaveData_2, &PluginObject::LoadData_2},
};

// Empty when the hook kept within the buffer and left the pointer within it, from its start
// to its end (a hook moves it past what it read or wrote); else why not.
std::string callObjectHook(PluginObject& object, void (PluginObject::*hook)(unsigned char**),
                           const char* name, const char* sizeHook, GuardedBuffer& buffer) {
    unsigned char* at = buffer.data();
    (object.*hook)(&at);
    std::string why = guardFault(name, buffer, sizeHook);
    if (!why.empty()) return why;
    if (at < buffer.data() || at > buffer.data() + buffer.size())
        return std::string(name) + " left the pointer " + std::to_string(at - buffer.data()) +
               " byte(s) from the start of the " + std::to_string(buffer.size()) + " byte(s) " +
               sizeHook + " reports";
    return "";
}

std::string objectHooksFault(PluginObject& object, const ObjectHooks& hooks, std::string& sizes) {
    rokULong size = (object.*hooks.size)();
    sizes += std::string(sizes.empty() ? "" : ", ") + hooks.sizeHook + " " + std::to_string(size);
    if (size > kDataLimit) return overLimit(hooks.sizeHook, size);
    GuardedBuffer saved(static_cast<std::size_t>(size));
    std::string why = callObjectHook(object, hooks.saveData, hooks.save, hooks.sizeHook, saved);
    if (!why.empty()) return why;
    GuardedBuffer loaded(static_cast<std::size_t>(size));
    if (size > 0) std::memcpy(loaded.data(), saved.data(), static_cast<std::size_t>(size));
    return callObjectHook(object, hooks.loadData, hooks.load, hooks.sizeHook, loaded);
}

Outcome objectData(TestContext& context) {
    PluginObject object = context.cls.CreateObj();
    if (!object) return fail("CreateObj gave no object");
    std::string why, sizes;
    for (const ObjectHooks& hooks : kObjectHooks) {
        why = objectHooksFault(object, hooks, sizes);
        if (!why.empty()) break;
    }
    object.destroy();
    if (!why.empty()) return fail(why);
    return pass(sizes + ": the save and load hooks kept within them");
}

// The framework's custom class is of the kind "custom" in any letter case, and of no other.
Outcome identifyKinds(TestContext& context) {
    struct Kind {
        const char* name;
        int answer;
    };
    static const Kind kKinds[] = {{"custom", 1}, {"CUSTOM", 1},  {"Custom", 1},
                                  {"", 0},       {"customs", 0}, {"light", 0}};
    for (const Kind& kind : kKinds) {
        std::string name = kind.name;
        int answer = context.cls.Identify(&name[0]);
        if (answer != kind.answer)
            return fail("Identify(\"" + name + "\") answered " + std::to_string(answer) + ", not " +
                        std::to_string(kind.answer));
    }
    return pass("custom in any case, and no other kind");
}

Outcome printInfo(TestContext& context) {
    qvKernel_ClearConsole();
    context.cls.PrintInfo();
    std::size_t printed = std::strlen(qvKernel_ConsoleText());
    std::string path = context.folder + "/comments.txt";
    std::FILE* comments = std::fopen(path.c_str(), "w");
    if (comments == nullptr) return skip("no file for PrintComments in the test's folder");
    context.cls.PrintComments(comments);
    long written = std::ftell(comments);
    std::fclose(comments);
    return pass("PrintInfo printed " + std::to_string(printed) + " byte(s), PrintComments wrote " +
                std::to_string(written));
}

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The backups of `file` in its folder: the files whose names begin with its name and a dot.
std::vector<std::filesystem::path> backupsOf(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> backups;
    std::string prefix = file.filename().string() + ".";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), error))
        if (entry.path().filename().string().compare(0, prefix.size(), prefix) == 0)
            backups.push_back(entry.path());
    return backups;
}

// Backup copies the autosave file to a name of its own (nonzero), and with no autosave file
// copies nothing (0).
Outcome backup(TestContext& context) {
    PluginClass& cls = context.cls;
    std::filesystem::path file = std::filesystem::path(context.folder) / "autosave.txt";
    std::string path = file.string(), name = "validated", module = "m";
    cls.Setup(&name[0], &path[0], &module[0], PluginClass());
    int before = cls.Backup();
    if (before != 0 || !backupsOf(file).empty())
        return fail("Backup with no autosave file answered " + std::to_string(before) +
                    (backupsOf(file).empty() ? "" : " and made a file"));
    if (cls.Save(nullptr) != 1) return fail("Save to '" + path + "' did not answer 1");
    int made = cls.Backup();
    std::vector<std::filesystem::path> backups = backupsOf(file);
    if (made == 0 || backups.size() != 1)
        return fail("Backup after Save answered " + std::to_string(made) + " and made " +
                    std::to_string(backups.size()) + " file(s)");
    if (readAll(backups[0]) != readAll(file))
        return fail("the backup '" + backups[0].filename().string() +
                    "' differs from the autosave file");
    return pass("copied to '" + backups[0].filename().string() + "'");
}

const TestCase kTests[] = {
    {"hooks.class-data",
     "the class's SaveData and LoadData in a buffer of exactly GetDataSize bytes, guarded: "
     "nothing written outside it",
     Fixture::Class, classData},
    {"hooks.object-data",
     "an object's SaveData, LoadData and their _2 kin in buffers of exactly the sizes it "
     "reports, guarded: nothing written outside, the pointer left within",
     Fixture::Class, objectData},
    {"hooks.identify", "Identify answers 1 for \"custom\" in any letter case, 0 for other kinds",
     Fixture::Class, identifyKinds},
    {"hooks.info", "PrintInfo and PrintComments run and leak nothing", Fixture::Class, printInfo},
    {"hooks.backup",
     "Backup answers 0 with no autosave file; after Save, copies it to one file of the same "
     "bytes",
     Fixture::Class, backup},
};

}  // namespace

TestGroup hooksTests() { return groupOf(kTests); }

}  // namespace validator
