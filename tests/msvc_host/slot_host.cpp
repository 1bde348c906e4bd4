// slot_host: drives tul_lamp1.dll as the engine does. It loads the library, finds its factory
// by its plain name, and from then on reaches every operation by its slot through __thiscall
// function pointers, and the exported non-virtual members by their decorated names. It knows
// the classes only by slot numbers, field offsets and names: it includes no framework header.
// It checks the worked examples, every table entry against the exported member it must be, and
// the run-time type information of the objects through msvcrt.dll's typeid and dynamic_cast.
// Prints one line per case and "N passed, M failed"; exits 1 when a case failed.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "qvStandin.h"

namespace {

// ---- calling by slot ---------------------------------------------------------------------

typedef void* Object;

// The vtable pointer is the first word of every object handled here, so reading that word gives
// the slot table.
void** tableOf(Object object) { return *static_cast<void***>(object); }

// The argument types are deduced from the call and form the function pointer's type. They must
// match the real member exactly, because a __thiscall member removes its own arguments from the
// stack. That is why calls pass 1u, 5ul or a null cast to char* and not a bare literal.
template <typename Result, typename... Args>
Result callSlot(Object object, int slot, Args... args) {
    typedef Result(__thiscall * Operation)(Object, Args...);
    return reinterpret_cast<Operation>(tableOf(object)[slot])(object, args...);
}

// Slots of the framework classes, as the engine numbers them.
enum Slot {
    DESTRUCTOR = 0,
    // Entries without a value count up from here, so IDENTIFY is 21. Slots 22 to 26 have no name
    // in this list, and the count resumes at 27.
    ADD_PARAM = 1,
    SORT_PARAMS,
    SET_MODULE,
    GET_MODULE,
    ADD_REF,
    RELEASE,
    GET_REF_COUNT,
    GET_PARAM_BY_NAME,
    GET_PARAM_BY_INDEX,
    PRINT_PARAMS,
    CREATE,
    SETUP,
    GET_NAME,
    GET_NEXT,
    SET_NEXT,
    PRINT_COMMENTS,
    SAVE,
    BACKUP,
    BACKUP_FILE,
    CREATE_OBJ,
    IDENTIFY,
    GET_CLASS_ID = 27,
    SET_CLASS_ID,
    CREATE_CUSTOM_STATIC,
    CREATE_CUSTOM_DYNAMIC,
    CREATE_CUSTOM_DYNAMIC_EVENT,
    // These two belong to the table of rokObj, which is separate from the class tables, so the
    // numbers start again.
    OBJ_GET_NAME = 1,
    OBJ_GET_CLASS = 2
};

// Field offsets on the 32-bit target.
const int kClassIdOffset = 4, kParamCountOffset = 400, kRefCountOffset = 408;
// The name and the value pointer inside a parameter record.
const int kRecordNameOffset = 4, kRecordValueOffset = 72;
// Sizes of the blocks in which the exported constructors build. The second also serves
// rokCustomClass, which has the same size.
const unsigned kModuleClassSize = 412, kObjClassSize = 424;

// Returns a reference into the live object, so a case can write a field as well as read it. The
// offset and the type must both fit the 32-bit layout.
template <typename Field>
Field& fieldAt(void* object, int offset) {
    return *reinterpret_cast<Field*>(static_cast<char*>(object) + offset);
}

// ---- the plug-in's exports -----------------------------------------------------------------

HMODULE plugin;

// Gives null when the name is missing. plugin has to be loaded first, which main does before it
// runs the cases.
FARPROC exported(const char* name) { return GetProcAddress(plugin, name); }

// The slot tables of the framework classes: the exported member each entry must be, from
// tests/abi/exports.cmake (kModuleSlots, kObjClassSlots, kCustomClassSlots, kObjSlots, and
// kCustomClassWorldSlots, the world library's member). An entry no row names is not an export
// (the scalar deleting destructor).
struct SlotName {
    // The entry's index in the vtable; name beside it is the decorated name to look up.
    int slot;
    const char* name;
};
#include "slot_names.h"
// The one entry whose address is looked up in qvWorld.dll and not in the plug-in.
const char* const kDynamicEventName = kCustomClassWorldSlots[0].name;
// The omni-light class replaces these and exports none of them.
const int kLampOwnSlots[] = {5, 6, 11, 30};

// The full table a class must have: the module class's, then each layer's changes in turn.
struct ExpectedTable {
    // Indexed by slot, with room for slots 0 to 31. A null name means that the entry is not
    // compared with an export.
    const char* names[32];
    int size;
};

// Starts with all names null and fills in the module class's 20 slots, 0 to 19.
ExpectedTable moduleTable() {
    ExpectedTable table = {};
    for (const SlotName& entry : kModuleSlots) table.names[entry.slot] = entry.name;
    table.size = 20;
    return table;
}
ExpectedTable objClassTable() {
    // Starting from the base table keeps the inherited entries: a row for a slot below 20 replaces
    // the base's member, and one from 20 on adds to the table.
    ExpectedTable table = moduleTable();
    for (const SlotName& entry : kObjClassSlots) table.names[entry.slot] = entry.name;
    table.size = 29;
    return table;
}
ExpectedTable customClassTable() {
    ExpectedTable table = objClassTable();
    for (const SlotName& entry : kCustomClassSlots) table.names[entry.slot] = entry.name;
    // Applied last, so the world library's member takes its slot whatever the earlier rows hold.
    for (const SlotName& entry : kCustomClassWorldSlots) table.names[entry.slot] = entry.name;
    // Slots 0 to 31, with CREATE_CUSTOM_DYNAMIC_EVENT as the last.
    table.size = 32;
    return table;
}

// A table entry that jumps through an import (jmp dword ptr [address]) is the import's target.
void* resolveThunk(void* entry) {
    const unsigned char* code = static_cast<const unsigned char*>(entry);
    // The bytes FF 25 are followed by the 4-byte address of an import cell, and the cell holds the
    // function's address. Hence two reads: code + 2 gives the cell, and the cell gives the target.
    // Any other code is returned as it stands.
    if (code[0] == 0xFF && code[1] == 0x25) return **reinterpret_cast<void** const*>(code + 2);
    return entry;
}

// ---- checks --------------------------------------------------------------------------------

int passedCount = 0;
int failedCount = 0;
// Holds the text of the current case's first failure; runCase empties it before each case.
char failure[1024];
bool caseFailed;

// Keeps the first failure of a case: it says why.
void recordFailure(const char* format, va_list args) {
    // Later failures in a case often follow from the first, so they are dropped.
    if (caseFailed) return;
    caseFailed = true;
    // _vsnprintf writes no ending zero when the text fills the space, so one byte is held back and
    // set to zero below.
    _vsnprintf(failure, sizeof failure - 1, format, args);
    failure[sizeof failure - 1] = '\0';
}

void fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    recordFailure(format, args);
    va_end(args);
}

// A failed check does not end the case, so the body has to return by itself before it uses a bad
// pointer. The arguments are evaluated even when the condition holds and must be valid in both
// outcomes.
void expect(bool condition, const char* format, ...) {
    if (condition) return;
    va_list args;
    va_start(args, format);
    recordFailure(format, args);
    va_end(args);
}

void expectText(const char* got, const char* want, const char* what) {
    // Lets a member that returned null fail with a readable message instead of crashing strcmp.
    // want must not be null.
    if (got == nullptr) got = "(null)";
    expect(strcmp(got, want) == 0, "%s: got \"%s\", want \"%s\"", what, got, want);
}

typedef void (*CaseBody)();
// Clears the recorded calls and the console before each body, so a case sees only what it caused
// itself.
void runCase(const char* name, CaseBody body) {
    caseFailed = false;
    failure[0] = '\0';
    qvRecord_Clear();
    qvKernel_ClearConsole();
    body();
    // Every case ends with what it made deleted, so the leak tracker is balanced.
    int outstanding = qvMemLeak_OutstandingCount();
    int unknown = qvMemLeak_UnknownFreeCount();
    // These two checks come after the body, so they are reported only when nothing in it has
    // failed already.
    expect(outstanding == 0, "the leak tracker still holds %d blocks", outstanding);
    expect(unknown == 0, "the leak tracker saw %d releases of unknown blocks", unknown);
    // Empties the tracker, so a block left behind by one case is not counted against the next.
    qvMemLeak_Reset();
    if (caseFailed) {
        ++failedCount;
        printf("FAIL %s: %s\n", name, failure);
    } else {
        ++passedCount;
        printf("PASS %s\n", name);
    }
}

// ---- the plug-in's classes, by slot ----------------------------------------------------------

typedef Object(__cdecl* Factory)();
// Set by main before the first case runs.
Factory factory;

// The members take char* and not const char*, so literals are copied into a buffer of the
// caller's. Longer text is cut to size - 1 characters and always terminated.
char* mutableText(char* buffer, size_t size, const char* text) {
    _snprintf(buffer, size - 1, "%s", text);
    buffer[size - 1] = '\0';
    return buffer;
}

void setup(Object cls, const char* name, const char* file, const char* module, Object next) {
    // These buffers end with this function, while cases read the texts back later, so the class
    // has to keep copies of its own.
    char n[64], f[256], m[64];
    callSlot<void>(cls, SETUP, mutableText(n, sizeof n, name), mutableText(f, sizeof f, file),
                   mutableText(m, sizeof m, module), next);
}

// Returns the record itself or null. The record belongs to the class and must not be deleted by a
// case.
Object getParam(Object cls, const char* name) {
    char text[64];
    return callSlot<Object>(cls, GET_PARAM_BY_NAME, mutableText(text, sizeof text, name));
}

// Slot 0 is the scalar deleting destructor. The flag 1 makes it free the memory after destroying
// the object, while 0 only destroys.
void deleteObject(Object object) { callSlot<void*>(object, DESTRUCTOR, 1u); }

// Constructs a framework class in a tracked block through its exported default constructor.
typedef void*(__cdecl* TrackedAllocFn)(unsigned, const char*, int);
typedef Object(__thiscall* Constructor)(Object);
// The block has to come from the plug-in's own TrackedAlloc, because deleteObject later hands it
// back through the class's destructor. Gives null when an export is missing or no block is left. A
// constructor in this ABI returns the object's address, which is passed on as the result.
Object constructFramework(const char* constructorName, unsigned size) {
    TrackedAllocFn trackedAlloc =
        reinterpret_cast<TrackedAllocFn>(exported("?TrackedAlloc@@YAPAXIPBDH@Z"));
    Constructor constructor = reinterpret_cast<Constructor>(exported(constructorName));
    if (trackedAlloc == nullptr || constructor == nullptr) return nullptr;
    void* block = trackedAlloc(size, "slot_host.cpp", __LINE__);
    return block != nullptr ? constructor(block) : nullptr;
}

// Holds a class's table to the expected names, entry by entry; its own vftable export too.
void expectTable(Object object, const ExpectedTable& want, const char* className,
                 const char* vftableName) {
    void** table = tableOf(object);
    // The object must point at exactly the vtable that the plug-in exports. The lamp's class
    // exports none, so null is passed for it and this check is left out.
    if (vftableName != nullptr)
        expect(reinterpret_cast<void*>(exported(vftableName)) == table,
               "%s: the object's table is not %s", className, vftableName);
    // Finds the library that is already loaded and adds no reference, so there is nothing to
    // release.
    HMODULE world = GetModuleHandleA("qvWorld.dll");
    // Starts at 1 because slot 0 holds the scalar deleting destructor, which is not an export.
    for (int slot = 1; slot < want.size; ++slot) {
        const char* name = want.names[slot];
        if (name == nullptr) continue;
        bool fromWorld = strcmp(name, kDynamicEventName) == 0;
        void* address =
            reinterpret_cast<void*>(fromWorld ? GetProcAddress(world, name) : exported(name));
        expect(address != nullptr, "%s: %s is not exported", className, name);
        // The world library's function may be reached through a jump in the plug-in, which has to
        // be followed before the addresses can be compared. The plug-in's own members must be in
        // the table directly.
        void* entry = fromWorld ? resolveThunk(table[slot]) : table[slot];
        expect(entry == address, "%s: slot %d is not %s", className, slot, name);
    }
}

float floatFromBits(unsigned bits) {
    float value;
    // Copies the bits without converting the number: 0x3F800000 gives 1.0, not 1065353216.0.
    memcpy(&value, &bits, sizeof value);
    return value;
}
// The counterpart of floatFromBits. A NaN is not equal even to itself, so the cases compare bit
// patterns instead of floats.
unsigned bitsOf(float value) {
    unsigned bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

const qvCall* lastLightCall() {
    // Searches from the newest call back, so an earlier light in the same record does not matter.
    // Null means that none was made since the last clear.
    for (int i = qvRecord_Count() - 1; i >= 0; --i)
        if (qvRecord_At(i)->kind == QV_CALL_OMNI_LIGHT) return qvRecord_At(i);
    return nullptr;
}

// ---- cases ---------------------------------------------------------------------------------

void factoryReportsTwoAllocationsThenBalances() {
    Object lamp = factory();
    expect(lamp != nullptr, "CreateObjClass gave null");
    if (lamp == nullptr) return;
    int allocations = 0;
    for (int i = 0; i < qvRecord_Count(); ++i) {
        const qvCall* call = qvRecord_At(i);
        if (call->kind != QV_CALL_MEM_ALLOC) continue;
        ++allocations;
        // The object's block has to come first, since the constructor that adds the parameters
        // runs inside it.
        if (allocations == 1)
            expect(strstr(call->text, "tulLamp1") != nullptr && call->line == 149,
                   "first allocation from %s:%d, want the tulLamp1 site, line 149", call->text,
                   call->line);
        if (allocations == 2)
            expect(strstr(call->text, "rokQModule") != nullptr && call->line == 50,
                   "second allocation from %s:%d, want the rokQModule site, line 50", call->text,
                   call->line);
    }
    expect(allocations == 2, "%d tracked allocations, want 2", allocations);
    // The record lists what happened, while the tracker holds what is still live; before the
    // deletion both must say two.
    expect(qvMemLeak_OutstandingCount() == 2, "%d blocks outstanding",
           qvMemLeak_OutstandingCount());
    // Leaves only the calls made by the deletion in the record.
    qvRecord_Clear();
    deleteObject(lamp);  // slot 0 with flag 1: destroys and frees
    int frees = 0;
    // Counts the releases alone, so other host calls made during destruction would not disturb the
    // result.
    for (int i = 0; i < qvRecord_Count(); ++i)
        frees += qvRecord_At(i)->kind == QV_CALL_MEM_FREE ? 1 : 0;
    expect(frees == 2, "deleting through slot 0 released %d blocks, want 2", frees);
}

void everyTableEntryIsTheExportedMember() {
    Object module = constructFramework("??0rokModuleClass@@QAE@XZ", kModuleClassSize);
    Object objects = constructFramework("??0rokObjClass@@QAE@XZ", kObjClassSize);
    Object custom = constructFramework("??0rokCustomClass@@QAE@XZ", kObjClassSize);
    Object lamp = factory();
    // All four objects are needed below, so the case cannot go on without one of them.
    if (module == nullptr || objects == nullptr || custom == nullptr || lamp == nullptr) {
        fail("a constructor or the factory is missing or gave null");
        return;
    }
    expectTable(module, moduleTable(), "rokModuleClass", "??_7rokModuleClass@@6B@");
    expectTable(objects, objClassTable(), "rokObjClass", "??_7rokObjClass@@6B@");
    expectTable(custom, customClassTable(), "rokCustomClass", "??_7rokCustomClass@@6B@");

    ExpectedTable lampTable = customClassTable();
    // The lamp replaces these members without exporting them. Clearing the names makes expectTable
    // skip them, and the rest must still be the framework's own functions.
    for (int slot : kLampOwnSlots) lampTable.names[slot] = nullptr;
    expectTable(lamp, lampTable, "tulLamp1Class", nullptr);
    void** lampEntries = tableOf(lamp);
    void** customEntries = tableOf(custom);
    // There is no export to compare with, so the check is that each entry differs from the base
    // class's. An override that got lost would leave the base's address there.
    for (int slot : kLampOwnSlots)
        expect(lampEntries[slot] != customEntries[slot], "tulLamp1Class: slot %d is not its own",
               slot);
    // The destructor has to differ too, or deleting a lamp would run only the framework's part.
    expect(lampEntries[0] != customEntries[0], "tulLamp1Class: slot 0 is not its own destructor");

    Object instance = callSlot<Object>(objects, CREATE_OBJ);
    expect(instance != nullptr, "CreateObj gave null");
    if (instance != nullptr) {
        ExpectedTable objTable = {};
        for (const SlotName& entry : kObjSlots) objTable.names[entry.slot] = entry.name;
        // Nine slots, 0 to 8, in a table separate from those of the classes.
        objTable.size = 9;
        expectTable(instance, objTable, "rokObj", "??_7rokObj@@6B@");
        expect(callSlot<Object>(instance, OBJ_GET_CLASS) == objects,
               "rokObj slot 2 is not its class");
        // The object goes before its class, because its destruction counts down the class's
        // refCount.
        deleteObject(instance);
    }
    deleteObject(lamp);
    deleteObject(custom);
    deleteObject(objects);
    deleteObject(module);
}

void defaultRoadMakesFourHostCalls() {
    Object lamp = factory();
    if (lamp == nullptr) return fail("no class");
    setup(lamp, "tulLamp1", "lights.txt", "lights", nullptr);
    expect(callSlot<unsigned long>(lamp, GET_CLASS_ID) == 1, "class ID %lu, want 1",
           callSlot<unsigned long>(lamp, GET_CLASS_ID));
    float instance[15] = {0.0f, 1.5f, 0.0f};
    // Elements 12 to 14 are the position, and element 1 is added to the middle one: 2 + 1.5 = 3.5.
    // These values are exact in binary, so the checks may compare them with ==.
    instance[12] = 100.0f;
    instance[13] = 2.0f;
    instance[14] = -50.0f;
    qvRecord_Clear();
    long result = callSlot<long>(lamp, CREATE_CUSTOM_DYNAMIC, static_cast<float*>(instance));
    expect(result == 0, "CreateCustomDynamic gave %ld", result);
    expect(qvRecord_Count() == 4, "%d host calls, want 4", qvRecord_Count());
    // The count was only reported above; this keeps the four lookups from reading entries that do
    // not exist.
    if (qvRecord_Count() == 4) {
        const qvCall* set = qvRecord_At(0);
        const qvCall* light = qvRecord_At(1);
        const qvCall* reset = qvRecord_At(2);
        const qvCall* read = qvRecord_At(3);
        // The variable is set to the class ID just before the light and back to 0 just after it,
        // so the order of the calls matters as much as their values.
        expect(set->kind == QV_CALL_SET_VAR && strcmp(set->text, "n_CusReateClassID") == 0 &&
                   set->value == 1,
               "first call is not: set n_CusReateClassID to 1");
        expect(light->kind == QV_CALL_OMNI_LIGHT, "second call is not the effect");
        const qvLight& l = light->light;
        expect(l.position[0] == 100.0f && l.position[1] == 3.5f && l.position[2] == -50.0f,
               "position %g %g %g", l.position[0], l.position[1], l.position[2]);
        // The height arrives as 20 and not as the parameter's -1, since the radius is used in its
        // place.
        expect(l.radius == 20.0f && l.height == 20.0f && l.duration == 1000 && l.fade == 500 &&
                   l.color == 0xFFFFFFFFu && l.replicate == 1,
               "effect arguments %g %g %d %d 0x%08X %d", l.radius, l.height, l.duration, l.fade,
               l.color, l.replicate);
        expect(reset->kind == QV_CALL_SET_VAR && reset->value == 0,
               "third call is not: set back to 0");
        expect(read->kind == QV_CALL_GET_VAR && strcmp(read->text, "n_LocalOnly") == 0,
               "fourth call is not: read n_LocalOnly");
    }
    // Through the world library's member in slot 31: the same light.
    qvRecord_Clear();
    // Slot 31 lives in another library and has to find its way back to the lamp's own light. The
    // record was cleared, so a light from the call through slot 30 cannot pass for this one.
    result = callSlot<long>(lamp, CREATE_CUSTOM_DYNAMIC_EVENT, static_cast<float*>(instance));
    expect(result == 0 && lastLightCall() != nullptr, "slot 31 made no light (result %ld)", result);
    deleteObject(lamp);
}

void listingBeforeAndAfterCreate() {
    Object lamp = factory();
    if (lamp == nullptr) return fail("no class");
    callSlot<void>(lamp, PRINT_PARAMS);
    expectText(qvKernel_ConsoleText(),
               "\n 1: radius = 20.00000\n 2: height = -1.00000\n 3: duration = 1000\n 4: fade = 500"
               "\n 5: color = 255 255 255 255\n 6: replicate = 1\n 7: non_local = 0",
               "listing before Create");
    long created = callSlot<long>(lamp, CREATE);
    expect(created == 0, "Create gave %ld", created);
    // The console collects text, so without this the second listing would follow the first.
    qvKernel_ClearConsole();
    callSlot<void>(lamp, PRINT_PARAMS);
    expectText(
        qvKernel_ConsoleText(),
        "\n 1: color = 255 255 255 255\n 2: duration = 1000\n 3: fade = 500\n 4: height = -1.00000"
        "\n 5: non_local = 0\n 6: radius = 20.00000\n 7: replicate = 1",
        "listing after Create");
    Object byName = getParam(lamp, "RADIUS");
    Object byIndex = callSlot<Object>(lamp, GET_PARAM_BY_INDEX, 5);
    // The index starts at 0 and the printed number at 1: radius is number 6 in the sorted listing
    // and record 5 here. The lookup by name ignores case.
    expect(byName != nullptr && byName == byIndex,
           "GetParam(\"RADIUS\") is not record 5 after the sort");
    // With seven parameters, 7 is the first index past the end.
    expect(callSlot<Object>(lamp, GET_PARAM_BY_INDEX, 7) == nullptr, "GetParam(7) is not null");
    expect(fieldAt<int>(lamp, kParamCountOffset) == 7, "paramCount is not 7");
    deleteObject(lamp);
}

// Returns the number of bytes read, at most room - 1, or -1 when the file cannot be opened, in
// which case content is left as it was. Binary mode keeps each CR LF as two bytes, which the size
// check relies on.
long fileSize(const char* path, char* content, size_t room) {
    FILE* file = fopen(path, "rb");
    if (file == nullptr) return -1;
    size_t got = fread(content, 1, room - 1, file);
    content[got] = '\0';
    fclose(file);
    return static_cast<long>(got);
}

void autosaveIs165BytesWithCrLf() {
    Object lamp = factory();
    if (lamp == nullptr) return fail("no class");
    setup(lamp, "tulLamp1", "lights.txt", "lights", nullptr);
    // Removes a file left by an earlier run, so that what is read below was written by this Save.
    DeleteFileA("lights.txt");
    // A null path makes Save use the file name given to Setup. The cast is needed because callSlot
    // takes the parameter type from the argument.
    int saved = callSlot<int>(lamp, SAVE, static_cast<char*>(nullptr));
    expect(saved == 1, "Save gave %d", saved);
    char content[512];
    long size = fileSize("lights.txt", content, sizeof content);
    expect(size == 165, "the autosave file has %ld bytes, want 165", size);
    expectText(
        content,
        "// *** Module autosave ***\r\nmodule = lights\r\nradius = 20.00000\r\nheight = -1.00000"
        "\r\nduration = 1000\r\nfade = 500\r\ncolor = 255 255 255 255\r\nreplicate = "
        "1\r\nnon_local = 0",
        "autosave file");

    // The backup carries the local time; the copy happens between the two readings.
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    int backedUp = callSlot<int>(lamp, BACKUP);
    GetLocalTime(&after);
    expect(backedUp != 0, "Backup gave 0");
    bool found = false;
    const SYSTEMTIME* times[] = {&before, &after};
    // If the clock moves on by a second during Backup, the name carries one time or the other, so
    // both are tried. If both readings are the same, the second round finds the file already
    // deleted, and found stays true.
    for (const SYSTEMTIME* time : times) {
        char name[300];
        // The year is printed as it is, and the other parts are padded to two digits, so 7 becomes
        // 07.
        _snprintf(name, sizeof name - 1, "lights.txt.%dy%02dm%02dd_%02d_%02d_%02d", time->wYear,
                  time->wMonth, time->wDay, time->wHour, time->wMinute, time->wSecond);
        name[sizeof name - 1] = '\0';
        char copy[512];
        // The backup has to match the autosave in content as well as in size.
        if (fileSize(name, copy, sizeof copy) == 165 && strcmp(copy, content) == 0) found = true;
        DeleteFileA(name);
    }
    expect(found, "no backup lights.txt.YYYYyMMmDDd_hh_mm_ss holding the autosave");
    DeleteFileA("lights.txt");
    deleteObject(lamp);
}

void firstObjectPrintsItsLineAndTheLampCountsQuietly() {
    Object objects = constructFramework("??0rokObjClass@@QAE@XZ", kObjClassSize);
    Object lamp = factory();
    if (objects == nullptr || lamp == nullptr) return fail("no class");
    setup(objects, "first", "", "", nullptr);
    Object one = callSlot<Object>(objects, CREATE_OBJ);
    Object two = callSlot<Object>(objects, CREATE_OBJ);
    // Two objects were made but there is only one line: the message belongs to the first and is
    // not repeated.
    expectText(qvKernel_ConsoleText(), "\n  Creating object: 'first'", "console after two objects");
    expect(fieldAt<int>(objects, kRefCountOffset) == 2, "refCount %d, want 2",
           fieldAt<int>(objects, kRefCountOffset));
    expectText(callSlot<char*>(one, OBJ_GET_NAME), "first", "the object's name");
    deleteObject(one);
    deleteObject(two);
    // Each deleted object takes one off the count of its class, so the two deletions bring it from
    // 2 to 0.
    expect(callSlot<int>(objects, GET_REF_COUNT) == 0, "refCount not back to 0");

    qvKernel_ClearConsole();
    Object lampObject = callSlot<Object>(lamp, CREATE_OBJ);
    callSlot<void>(lamp, ADD_REF);
    callSlot<void>(lamp, RELEASE);
    expectText(qvKernel_ConsoleText(), "", "the lamp's console");
    // Creating the object and AddRef make 2, and the lamp's own Release does not lower it. The
    // framework's version would have left 1.
    expect(callSlot<int>(lamp, GET_REF_COUNT) == 2, "lamp refCount %d, want 2",
           callSlot<int>(lamp, GET_REF_COUNT));
    // The object is deleted before the lamp, because its destruction still calls into its class.
    if (lampObject != nullptr) deleteObject(lampObject);
    deleteObject(lamp);
    deleteObject(objects);
}

void identityAndChain() {
    Object first = factory();
    Object second = factory();
    if (first == nullptr || second == nullptr) return fail("no class");
    char word[16];
    expect(callSlot<int>(first, IDENTIFY, mutableText(word, sizeof word, "CuStOm")) == 1,
           "Identify(CuStOm) is not 1");
    // The comparison ignores case but takes the whole word, so one extra letter is enough to
    // refuse it.
    expect(callSlot<int>(first, IDENTIFY, mutableText(word, sizeof word, "customs")) == 0,
           "Identify(customs) is not 0");
    setup(first, "one", "a.txt", "m", nullptr);
    // Has to come after the first setup and before the second, which reads this ID to work out its
    // own: 5 + 1 = 6.
    callSlot<void>(first, SET_CLASS_ID, 5ul);
    setup(second, "two", "b.txt", "m", first);
    expect(callSlot<unsigned long>(second, GET_CLASS_ID) == 6, "chained class ID %lu, want 6",
           callSlot<unsigned long>(second, GET_CLASS_ID));
    expect(callSlot<Object>(second, GET_NEXT) == first, "GetNext is not the first class");
    // Reads the field directly as well, so the getter and the fixed offset are held to the same
    // value.
    expect(fieldAt<unsigned>(second, kClassIdOffset) == 6, "classId field is not 6");
    // Both arguments are null pointers with a type, so that two words are passed on the stack as
    // the member expects.
    long refused = callSlot<long>(first, CREATE_CUSTOM_STATIC, static_cast<void*>(nullptr),
                                  static_cast<void*>(nullptr));
    expect(refused == static_cast<long>(0x80004005u),
           "CreateCustomStatic gave 0x%08lX, want E_FAIL", refused);
    deleteObject(second);
    deleteObject(first);
}

// Value texts are cut to 255 characters and terminated on this C runtime too.
typedef Object(__thiscall* StringRecordConstructor)(Object, const char*, char*, int);
typedef void(__thiscall* GetValueTextFn)(Object, char*);
void longStringTextIsCutTo255() {
    StringRecordConstructor construct =
        reinterpret_cast<StringRecordConstructor>(exported("??0rokParam@@QAE@PBDPADH@Z"));
    GetValueTextFn getValueText =
        reinterpret_cast<GetValueTextFn>(exported("?GetValueText@rokParam@@QAEXPAD@Z"));
    if (construct == nullptr || getValueText == nullptr)
        return fail("rokParam's members are not exported");
    // 300 characters and the ending zero, well past the limit of 255.
    char value[301];
    memset(value, 'x', 300);
    value[300] = '\0';
    // A parameter record takes 80 bytes on this target. It is built here on the stack, so nothing
    // has to be allocated or freed for it.
    alignas(4) unsigned char record[80];
    construct(record, "label", value, -1);
    // The 256 bytes that the member may fill, followed by 16 guard bytes that must keep their '#'.
    char out[256 + 16];
    memset(out, '#', sizeof out);
    getValueText(record, out);
    // memchr looks for the ending zero within the 256 bytes first; strlen runs only if there is
    // one, so a missing zero cannot send it past the array.
    expect(memchr(out, '\0', 256) != nullptr && strlen(out) == 255,
           "the text is not cut to 255 and terminated");
    bool guardIntact = true;
    for (size_t i = 256; i < sizeof out; ++i) guardIntact = guardIntact && out[i] == '#';
    expect(guardIntact, "GetValueText wrote past the 256-byte buffer");
    callSlot<void*>(record, DESTRUCTOR, 0u);  // destroys without freeing: the record is ours
}

// A signalling NaN reaches the effect bit for bit: no x87 load quiets it on the way.
void signallingNanPassesBitForBit() {
    Object lamp = factory();
    if (lamp == nullptr) return fail("no class");
    // The exponent bits are all set and the top bit of the fraction is clear, which marks a
    // signalling NaN. An x87 load would set that bit and turn 0x7F800001 into 0x7FC00001, which
    // the comparison of bits would show.
    const unsigned kSignalling = 0x7F800001u, kSignallingNegative = 0xFF800001u;
    // The record holds a pointer to the lamp's own value, so writing through it changes the
    // parameter that the next call uses.
    float* height = fieldAt<float*>(getParam(lamp, "height"), kRecordValueOffset);
    float* radius = fieldAt<float*>(getParam(lamp, "radius"), kRecordValueOffset);
    float instance[15] = {};
    *height = floatFromBits(kSignalling);
    callSlot<long>(lamp, CREATE_CUSTOM_DYNAMIC, static_cast<float*>(instance));
    const qvCall* call = lastLightCall();
    expect(call != nullptr && bitsOf(call->light.height) == kSignalling, "height arrived as 0x%08X",
           call ? bitsOf(call->light.height) : 0u);
    *height = -1.0f;
    *radius = floatFromBits(kSignallingNegative);
    callSlot<long>(lamp, CREATE_CUSTOM_DYNAMIC, static_cast<float*>(instance));
    call = lastLightCall();
    // With height back at -1 the radius is used for both sizes, so the same bit pattern has to
    // arrive twice, copied without change.
    expect(call != nullptr && bitsOf(call->light.radius) == kSignallingNegative &&
               bitsOf(call->light.height) == kSignallingNegative,
           "radius and height arrived as 0x%08X 0x%08X", call ? bitsOf(call->light.radius) : 0u,
           call ? bitsOf(call->light.height) : 0u);
    // The name is an array inside the record and not a pointer, so the field type is char[64] and
    // the result points into the record.
    const char* name = fieldAt<char[64]>(getParam(lamp, "radius"), kRecordNameOffset);
    expectText(name, "radius", "record name");
    deleteObject(lamp);
}

// ---- run-time type information ------------------------------------------------------------

// The MSVC ABI's records of an object's type, which entry -1 of its vtable points at (the
// 32-bit layout: plain addresses). The host finds every type descriptor through them.
struct TypeDescriptor {
    const void* table;  // type_info's vtable
    char* undecorated;  // msvcrt's cache of type_info::name()
    // Declared with one character, but the text runs on past the end of the struct. sizeof
    // therefore covers only its first byte.
    char name[1];       // ".?AVclass@@", ended by a zero
};
struct BaseClass {
    // The only field of this record that the host reads; the others keep the layout right.
    TypeDescriptor* type;
    unsigned containedBases;
    int memberOffset, vbtableOffset, vbaseOffset;  // where the base lies in the object
    unsigned attributes;
};
struct ClassHierarchy {
    // baseCount includes the class itself, so a class without bases has 1.
    unsigned signature, attributes, baseCount;
    BaseClass** bases;  // the class itself, then its bases, depth first
};
struct ObjectLocator {
    unsigned signature;  // 0 on 32-bit
    // offset says where in the object this vtable's pointer lies. It is 0 for the first one, and
    // objects with a single vtable have no other.
    unsigned offset, constructorOffset;
    TypeDescriptor* type;
    ClassHierarchy* hierarchy;
};

const ObjectLocator* locatorOf(Object object) {
    // The entry lies one place before slot 0. The result is unchecked, and hasRuntimeType has to
    // approve it before anything is read through it.
    return static_cast<const ObjectLocator*>(tableOf(object)[-1]);
}

// What a compiler's typeid and dynamic_cast call, taken from msvcrt.dll by name.
typedef TypeDescriptor*(__cdecl* TypeidFn)(void* object);
// from is the type the pointer is known as and to the type wanted. With isReference 0 a failed
// cast gives null, while any other value makes it throw.
typedef void*(__cdecl* DynamicCastFn)(void* object, long tableOffset, void* from, void* to,
                                      int isReference);
typedef const char*(__thiscall* TypeNameFn)(TypeDescriptor* type);
struct RuntimeTypes {
    TypeidFn typeOf;
    DynamicCastFn dynamicCast;
    TypeNameFn name, rawName;  // type_info::name and raw_name
};

bool runtimeTypes(RuntimeTypes& functions) {
    // Takes the msvcrt.dll that is already in the process and adds no reference. If it or one of
    // the four functions is missing, the result is false and the case fails.
    HMODULE msvcrt = GetModuleHandleA("msvcrt.dll");
    if (msvcrt == nullptr) return false;
    functions.typeOf = reinterpret_cast<TypeidFn>(GetProcAddress(msvcrt, "__RTtypeid"));
    functions.dynamicCast =
        reinterpret_cast<DynamicCastFn>(GetProcAddress(msvcrt, "__RTDynamicCast"));
    functions.name =
        reinterpret_cast<TypeNameFn>(GetProcAddress(msvcrt, "?name@type_info@@QBEPBDXZ"));
    functions.rawName =
        reinterpret_cast<TypeNameFn>(GetProcAddress(msvcrt, "?raw_name@type_info@@QBEPBDXZ"));
    return functions.typeOf != nullptr && functions.dynamicCast != nullptr &&
           functions.name != nullptr && functions.rawName != nullptr;
}

// The type descriptor of a class in the object's hierarchy by its decorated name, or null.
TypeDescriptor* typeInHierarchy(const ObjectLocator* locator, const char* name) {
    // Only for a locator that hasRuntimeType has accepted, as every pointer on the way is followed
    // without a check.
    for (unsigned i = 0; i < locator->hierarchy->baseCount; ++i)
        if (strcmp(locator->hierarchy->bases[i]->type->name, name) == 0)
            return locator->hierarchy->bases[i]->type;
    return nullptr;
}

// Whether [address, address + size) lies inside the plug-in's image.
bool insidePlugin(const void* address, size_t size) {
    // A module handle is the address at which the image is loaded, so the headers can be read from
    // there: the DOS header gives the offset of the NT headers, and those give the size of the
    // image in memory.
    const char* base = reinterpret_cast<const char*>(plugin);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const uintptr_t at = reinterpret_cast<uintptr_t>(address),
                    start = reinterpret_cast<uintptr_t>(base);
    const uintptr_t imageSize = nt->OptionalHeader.SizeOfImage;
    // Compares by subtraction, so a large address plus size cannot wrap around. With an image of
    // 0x5000 bytes and a size of 0x20, the last offset accepted is 0x4FE0.
    return at >= start && size <= imageSize && at - start <= imageSize - size;
}

// Whether entry -1 of the object's vtable is a complete-object locator of the plug-in's, with
// its type descriptor and hierarchy in the image too; fails the case if not. Without RTTI
// the entry is whatever lies before the table, so every address is checked before use.
bool hasRuntimeType(Object object, const char* what) {
    const ObjectLocator* locator = locatorOf(object);
    // The order matters, because && stops at the first failure: the locator is checked before its
    // type and hierarchy are read, and the hierarchy before its list of bases. The limit of 64
    // keeps a stray count from making the size of that list overflow.
    bool readable =
        insidePlugin(locator, sizeof *locator) &&
        insidePlugin(locator->type, sizeof *locator->type) &&
        insidePlugin(locator->hierarchy, sizeof *locator->hierarchy) &&
        locator->hierarchy->baseCount <= 64 &&
        insidePlugin(locator->hierarchy->bases, locator->hierarchy->baseCount * sizeof(BaseClass*));
    // Each record of the list has to lie in the image before its type is followed, and the loop
    // ends at the first that does not.
    for (unsigned i = 0; readable && i < locator->hierarchy->baseCount; ++i) {
        const BaseClass* base = locator->hierarchy->bases[i];
        readable = insidePlugin(base, sizeof *base) && insidePlugin(base->type, sizeof *base->type);
    }
    expect(readable, "%s: entry -1 of its vtable is no complete-object locator (no RTTI)", what);
    if (!readable) return false;
    // A wrong signature or offset fails the case but still returns true, since the records
    // themselves can be read.
    expect(locator->signature == 0 && locator->offset == 0,
           "%s: the complete-object locator is not a 32-bit one at offset 0", what);
    return true;
}

void expectTypeName(const RuntimeTypes& rt, Object object, const char* raw, const char* name) {
    // The runtime functions follow the same pointers without these checks, so an object without
    // type information must not reach them.
    if (!hasRuntimeType(object, raw)) return;
    TypeDescriptor* type = rt.typeOf(object);
    expect(type == locatorOf(object)->type, "%s: __RTtypeid is not the locator's type descriptor",
           raw);
    if (type == nullptr) return;
    expect(type->table != nullptr, "%s: the type descriptor has no type_info vtable", raw);
    // The type descriptor is itself the type_info object, so it is passed as this to both members.
    expectText(rt.rawName(type), raw, "type_info::raw_name");
    // name gives the readable form, so ".?AVrokObj@@" becomes "class rokObj".
    expectText(rt.name(type), name, "type_info::name");
}

void typeidNamesThePluginsClasses() {
    RuntimeTypes rt;
    if (!runtimeTypes(rt)) return fail("msvcrt.dll lacks __RTtypeid, __RTDynamicCast or type_info");
    Object lamp = factory();
    Object module = constructFramework("??0rokModuleClass@@QAE@XZ", kModuleClassSize);
    if (lamp == nullptr || module == nullptr) return fail("no class");
    expectTypeName(rt, lamp, ".?AVtulLamp1Class@@", "class tulLamp1Class");
    expectTypeName(rt, module, ".?AVrokModuleClass@@", "class rokModuleClass");
    // The lamp makes objects of the framework's plain type, so the name expected here is rokObj
    // and not one of the lamp's own.
    Object instance = callSlot<Object>(lamp, CREATE_OBJ);
    expect(instance != nullptr, "CreateObj gave null");
    if (instance != nullptr) {
        expectTypeName(rt, instance, ".?AVrokObj@@", "class rokObj");
        deleteObject(instance);
    }
    deleteObject(module);
    deleteObject(lamp);
}

void dynamicCastReachesTheFrameworkBases() {
    RuntimeTypes rt;
    if (!runtimeTypes(rt)) return fail("msvcrt.dll lacks __RTtypeid, __RTDynamicCast or type_info");
    Object lamp = factory();
    Object module = constructFramework("??0rokModuleClass@@QAE@XZ", kModuleClassSize);
    if (lamp == nullptr || module == nullptr) return fail("no class");
    // Both objects need readable type information before the casts, because __RTDynamicCast starts
    // from entry -1 of the object's vtable.
    if (hasRuntimeType(lamp, "tulLamp1Class") && hasRuntimeType(module, "rokModuleClass")) {
        const ObjectLocator* locator = locatorOf(lamp);
        // The order is part of the check: the class itself first, then each base in turn up to the
        // module class.
        const char* const kHierarchy[] = {".?AVtulLamp1Class@@", ".?AVrokCustomClass@@",
                                          ".?AVrokObjClass@@", ".?AVrokModuleClass@@"};
        const unsigned count = sizeof kHierarchy / sizeof kHierarchy[0];
        expect(locator->hierarchy->baseCount == count, "tulLamp1Class has %u classes, want %u",
               locator->hierarchy->baseCount, count);
        // Bounded by both counts, so a hierarchy of the wrong size is still compared as far as it
        // goes, without reading past either list.
        for (unsigned i = 0; i < count && i < locator->hierarchy->baseCount; ++i)
            expectText(locator->hierarchy->bases[i]->type->name, kHierarchy[i], "hierarchy entry");
        TypeDescriptor* custom = typeInHierarchy(locator, ".?AVrokCustomClass@@");
        TypeDescriptor* base = typeInHierarchy(locator, ".?AVrokModuleClass@@");
        expect(custom != nullptr && base != nullptr, "no rokCustomClass or rokModuleClass base");
        if (custom != nullptr && base != nullptr) {
            // With single inheritance every base starts at the object's own address, so a
            // successful cast returns the same pointer.
            expect(rt.dynamicCast(lamp, 0, locator->type, custom, 0) == lamp,
                   "dynamic_cast<rokCustomClass*> of the lamp is not the lamp");
            expect(rt.dynamicCast(lamp, 0, locator->type, base, 0) == lamp,
                   "dynamic_cast<rokModuleClass*> of the lamp is not the lamp");
            // A cast downwards: the pointer is known only as the base type, and the runtime has to
            // find from the object itself that it is a lamp.
            expect(rt.dynamicCast(lamp, 0, base, custom, 0) == lamp,
                   "dynamic_cast<rokCustomClass*> from the lamp's rokModuleClass* is not the lamp");
            // This object really is a plain module class, so the cast has to fail, and with
            // isReference 0 that means null.
            expect(rt.dynamicCast(module, 0, base, custom, 0) == nullptr,
                   "a plain rokModuleClass cast to rokCustomClass is not null");
        }
    }
    deleteObject(module);
    deleteObject(lamp);
}

struct Case {
    const char* name;
    CaseBody body;
};
// Run in this order by main. Each case makes its own objects, and runCase clears the recorded
// calls, the console and the tracker, so no case builds on another.
const Case kCases[] = {
    {"factory reports two allocations, slot 0 releases both",
     factoryReportsTwoAllocationsThenBalances},
    {"every table entry is the exported member", everyTableEntryIsTheExportedMember},
    {"default road makes four host calls", defaultRoadMakesFourHostCalls},
    {"listing before and after Create", listingBeforeAndAfterCreate},
    {"autosave is 165 bytes with CR LF, backup carries the local time", autosaveIs165BytesWithCrLf},
    {"first object prints its line, the lamp counts quietly",
     firstObjectPrintsItsLineAndTheLampCountsQuietly},
    {"identity, class IDs and the chain", identityAndChain},
    {"a 300-character string's text is cut to 255", longStringTextIsCutTo255},
    {"a signalling NaN passes bit for bit", signallingNanPassesBitForBit},
    {"typeid names the plug-in's classes, through msvcrt's __RTtypeid",
     typeidNamesThePluginsClasses},
    {"dynamic_cast reaches rokCustomClass and rokModuleClass, through msvcrt's __RTDynamicCast",
     dynamicCastReachesTheFrameworkBases},
};

}  // namespace

int main(int argc, char** argv) {
    // The first argument names the library to test; without one, the default name goes through the
    // usual DLL search.
    const char* path = argc > 1 ? argv[1] : "tul_lamp1.dll";
    qvKernel_SetEcho(0);
    plugin = LoadLibraryA(path);
    if (plugin == nullptr) {
        // Ends in the same form as the normal summary, so whoever reads the last line sees a
        // failure here too.
        printf("cannot load %s (error %lu)\n0 passed, 1 failed\n", path, GetLastError());
        return 1;
    }
    factory = reinterpret_cast<Factory>(GetProcAddress(plugin, "CreateObjClass"));
    if (factory == nullptr) {
        printf("%s has no CreateObjClass\n0 passed, 1 failed\n", path);
        return 1;
    }
    for (const Case& c : kCases) runCase(c.name, c.body);
    printf("%d passed, %d failed\n", passedCount, failedCount);
    // Sends the results out before the library is unloaded, so trouble during the unload cannot
    // swallow them.
    fflush(stdout);
    FreeLibrary(plugin);
    return failedCount == 0 ? 0 : 1;
}
