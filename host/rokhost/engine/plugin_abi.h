// plugin_abi.h: a plug-in's classes and objects as the engine reaches them, by slot number.
// A PluginClass or PluginObject is an address and the C++ ABI its table of virtual operations
// follows; each operation is a call through entry k of that table, never through the host's
// own idea of the type. The handles own nothing: destroy() deletes the plug-in's object, and
// whoever made it decides when. Nothing here checks that an address is a live object.
#ifndef ROK_PLUGIN_ABI_H
#define ROK_PLUGIN_ABI_H

#include <atomic>
#include <cstdio>

#include "rokQObjClass.h"

// The two C++ ABIs a plug-in can be built in. They differ in the destructor's entries:
// Itanium keeps two (complete, then deleting), so slot k >= 1 is entry k + 1 there; the MSVC
// ABI keeps one scalar deleting destructor taking flags, so slot k is entry k.
enum class PluginAbi { Itanium, Msvc };

// The ABI of the host's own build, in which its native plug-ins are built.
#if defined(_MSC_VER)
constexpr PluginAbi kNativeAbi = PluginAbi::Msvc;
#else
constexpr PluginAbi kNativeAbi = PluginAbi::Itanium;
#endif

// Member functions on 32-bit Windows take their object in ECX in both ABIs; elsewhere the
// object is the first argument, as for a plain function.
#if defined(_WIN32) && defined(__i386__) && !defined(_MSC_VER)
#define ROK_MEMBER_CALL __attribute__((thiscall))
#elif defined(_WIN32) && defined(_M_IX86)
#define ROK_MEMBER_CALL __thiscall
#else
#define ROK_MEMBER_CALL
#endif

namespace engine {

// Calls operation `slot` of the object at self: entry `slot` of its table, shifted past
// Itanium's second destructor entry.
template <typename Result, typename... Args>
Result callSlot(void* self, PluginAbi abi, int slot, Args... args) {
    using Operation = Result(ROK_MEMBER_CALL*)(void*, Args...);
    void* const* table = *static_cast<void* const* const*>(self);
    int entry = abi == PluginAbi::Itanium && slot >= 1 ? slot + 1 : slot;
    return reinterpret_cast<Operation>(table[entry])(self, args...);
}

// Slot 0 with delete: Itanium's deleting destructor (entry 1), or MSVC's scalar deleting
// destructor (entry 0) with flag 1, which destroys and frees.
inline void destroyObject(void* self, PluginAbi abi) {
    if (self == nullptr) return;
    void* const* table = *static_cast<void* const* const*>(self);
    if (abi == PluginAbi::Itanium) {
        using Deleting = void(ROK_MEMBER_CALL*)(void*);
        reinterpret_cast<Deleting>(table[1])(self);
    } else {
        using Deleting = void*(ROK_MEMBER_CALL*)(void*, unsigned);
        reinterpret_cast<Deleting>(table[0])(self, 1u);
    }
}

}  // namespace engine

namespace engine {

// The operation of a plug-in the host is in now, by name, or null: what a crash report names.
// Set before each call and put back after it returns; lock-free, so that a signal handler may
// read it. The names are literals. Plain loads and stores with signal fences: a handler on this
// thread sees each store in order, where a locked exchange would cost every call into the
// plug-in a locked instruction; a crash on another thread reads it as it last stood.
inline std::atomic<const char*> callingHook{nullptr};
// Told before and after every call the host makes into the plug-in, when set: a validator's
// child watches what each call leaves behind in the process. Null in the reference host.
using HookObserver = void (*)(const char* name, bool entering);
inline HookObserver hookObserver = nullptr;

class HookCall {
public:
    explicit HookCall(const char* name)
        : name_(name), previous_(callingHook.load(std::memory_order_relaxed)) {
        callingHook.store(name, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (hookObserver != nullptr) hookObserver(name_, true);
    }
    HookCall(const HookCall&) = delete;
    HookCall& operator=(const HookCall&) = delete;
    ~HookCall() {
        if (hookObserver != nullptr) hookObserver(name_, false);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        callingHook.store(previous_, std::memory_order_relaxed);
    }

private:
    const char* name_;
    const char* previous_;
};

// What both handles are: an address, the ABI of its table, and a call through entry k.
class SlotHandle {
public:
    void* address() const { return self_; }
    PluginAbi abi() const { return abi_; }
    explicit operator bool() const { return self_ != nullptr; }

protected:
    SlotHandle() = default;
    SlotHandle(void* self, PluginAbi abi) : self_(self), abi_(abi) {}

    template <typename Result, typename... Args>
    Result call(int slot, const char* hook, Args... args) const {
        HookCall calling(hook);
        return callSlot<Result, Args...>(self_, abi_, slot, args...);
    }
    void destroyIt() {
        HookCall calling("the destructor");
        destroyObject(self_, abi_);
    }

    void* self_ = nullptr;
    PluginAbi abi_ = kNativeAbi;
};

}  // namespace engine

// An object instance of a plug-in (rokObj's nine slots).
class PluginObject : public engine::SlotHandle {
public:
    PluginObject() = default;
    PluginObject(void* self, PluginAbi abi) : SlotHandle(self, abi) {}

    void destroy() { destroyIt(); }                                               // slot 0
    char* GetName() { return call<char*>(1, "GetName"); }                         // slot 1
    void* GetClass() { return call<void*>(2, "GetClass"); }                       // slot 2
    void LoadData(unsigned char** data) { call<void>(3, "LoadData", data); }      // slot 3
    void SaveData(unsigned char** data) { call<void>(4, "SaveData", data); }      // slot 4
    rokULong GetDataSize() { return call<rokULong>(5, "GetDataSize"); }           // slot 5
    void LoadData_2(unsigned char** data) { call<void>(6, "LoadData_2", data); }  // slot 6
    void SaveData_2(unsigned char** data) { call<void>(7, "SaveData_2", data); }  // slot 7
    rokULong GetDataSize_2() { return call<rokULong>(8, "GetDataSize_2"); }       // slot 8
};

// A class object of a plug-in: rokModuleClass's 20 slots, rokObjClass's 9 and
// rokCustomClass's 3. Its fields are read at the offsets the framework lays them out at.
class PluginClass : public engine::SlotHandle {
public:
    PluginClass() = default;
    PluginClass(void* self, PluginAbi abi) : SlotHandle(self, abi) {}

    bool operator==(const PluginClass& other) const { return self_ == other.self_; }
    bool operator!=(const PluginClass& other) const { return self_ != other.self_; }

    // The object's fields, for reading only: never call an operation through this pointer.
    const rokCustomClass* fields() const { return static_cast<const rokCustomClass*>(self_); }

    void destroy() { destroyIt(); }                                               // slot 0
    void AddParam(rokParam* record) { call<void>(1, "AddParam", record); }        // slot 1
    void SortParams() { call<void>(2, "SortParams"); }                            // slot 2
    void SetModule(char* moduleName) { call<void>(3, "SetModule", moduleName); }  // slot 3
    char* GetModule() { return call<char*>(4, "GetModule"); }                     // slot 4
    void AddRef() { call<void>(5, "AddRef"); }                                    // slot 5
    void Release() { call<void>(6, "Release"); }                                  // slot 6
    int GetRefCount() { return call<int>(7, "GetRefCount"); }                     // slot 7
    rokParam* GetParam(char* paramName) {
        return call<rokParam*>(8, "GetParam", paramName);
    }                                                                                // slot 8
    rokParam* GetParam(int index) { return call<rokParam*>(9, "GetParam", index); }  // slot 9
    void PrintParams() { call<void>(10, "PrintParams"); }                            // slot 10
    rokLong Create() { return call<rokLong>(11, "Create"); }                         // slot 11
    void Setup(char* className, char* file, char* moduleName, PluginClass nextClass) {
        call<void>(12, "Setup", className, file, moduleName, nextClass.self_);  // slot 12
    }
    char* GetName() { return call<char*>(13, "GetName"); }                               // slot 13
    void* GetNext() { return call<void*>(14, "GetNext"); }                               // slot 14
    void SetNext(PluginClass nextClass) { call<void>(15, "SetNext", nextClass.self_); }  // slot 15
    void PrintComments(std::FILE* out) { call<void>(16, "PrintComments", out); }         // slot 16
    int Save(char* path) { return call<int>(17, "Save", path); }                         // slot 17
    int Backup() { return call<int>(18, "Backup"); }                                     // slot 18
    int backup_file(char* path) { return call<int>(19, "backup_file", path); }           // slot 19

    PluginObject CreateObj() {
        return PluginObject(call<void*>(20, "CreateObj"), abi_);
    }                                                                                // slot 20
    int Identify(char* kindName) { return call<int>(21, "Identify", kindName); }     // slot 21
    void LoadData(unsigned char* data) { call<void>(22, "LoadData", data); }         // slot 22
    void PrintInfo() { call<void>(23, "PrintInfo"); }                                // slot 23
    void SaveData(unsigned char* data) { call<void>(24, "SaveData", data); }         // slot 24
    void ParamChanged(rokParam* record) { call<void>(25, "ParamChanged", record); }  // slot 25
    rokULong GetDataSize() { return call<rokULong>(26, "GetDataSize"); }             // slot 26
    rokULong GetClassID() { return call<rokULong>(27, "GetClassID"); }               // slot 27
    void SetClassID(rokULong id) { call<void>(28, "SetClassID", id); }               // slot 28

    rokLong CreateCustomStatic(rokQEntityRef* entity, void* data) {  // slot 29
        return call<rokLong>(29, "CreateCustomStatic", entity, data);
    }
    rokLong CreateCustomDynamic(float* instance) {
        return call<rokLong>(30, "CreateCustomDynamic", instance);
    }                                                    // 30
    rokLong CreateCustomDynamicEvent(float* instance) {  // slot 31
        return call<rokLong>(31, "CreateCustomDynamicEvent", instance);
    }
};

// A plug-in's factory: its plain CreateObjClass, and the ABI of the classes it makes.
struct PluginFactory {
    // CreateObjClass as the framework declares it, in either ABI.
    using Function = rokCustomClass* (*)();

    PluginFactory() = default;
    // A factory linked into the host's own build is in its native ABI.
    PluginFactory(Function function, PluginAbi classAbi = kNativeAbi)
        : create(function), abi(classAbi) {}

    explicit operator bool() const { return create != nullptr; }
    PluginClass make() const {  // may be null
        engine::HookCall calling("CreateObjClass");
        return PluginClass(create(), abi);
    }

    Function create = nullptr;
    PluginAbi abi = kNativeAbi;
};

#endif  // ROK_PLUGIN_ABI_H
