// Stand-in qvObj: a table of named shared variables. Every allocation hands out a new handle,
// counted from 1; handles of the same name reach the same variable. The handles a class took
// are given back when the host deletes the class (qvObj_GiveBack): each as soon as it is not
// the latest of its variable (a plug-in's library-wide handles are those of the latest
// construction, which outlive the class). A handle given back reads as unknown and its number
// is never handed out again, so the table holds only the span from its oldest live handle.
#include "qvObj.h"

#include <deque>
#include <string>
#include <vector>

#include "qvStandin.h"

namespace {

struct Variable {
    std::string name;
    int32_t value;
    int32_t latest = 0;            // its latest handle; 0: none yet
    bool latestGivenBack = false;  // given back, to go when a newer handle is made
};

constexpr int32_t kGivenBack = -1;

struct ObjState {
    std::vector<Variable> variables;
    std::deque<int32_t> handles;  // handle - firstHandle -> index into variables, or kGivenBack
    int32_t firstHandle = 1;      // the handle of handles.front()
};

ObjState& state() {
    static auto* objects = new ObjState;  // lives as long as the process
    return *objects;
}

int32_t nextHandle() {
    const ObjState& objects = state();
    return objects.firstHandle + static_cast<int32_t>(objects.handles.size());
}

Variable* find(int32_t handle) {
    ObjState& objects = state();
    if (handle < objects.firstHandle || handle >= nextHandle()) return nullptr;
    const int32_t index = objects.handles[static_cast<std::size_t>(handle - objects.firstHandle)];
    return index != kGivenBack ? &objects.variables[static_cast<std::size_t>(index)] : nullptr;
}

// Drops a handle from the table, and the given-back handles at its front.
void drop(int32_t handle) {
    ObjState& objects = state();
    objects.handles[static_cast<std::size_t>(handle - objects.firstHandle)] = kGivenBack;
    while (!objects.handles.empty() && objects.handles.front() == kGivenBack) {
        objects.handles.pop_front();
        ++objects.firstHandle;
    }
}

// A new handle of the variable at index; the latest before it goes if it was given back.
int32_t newHandle(int32_t index) {
    ObjState& objects = state();
    const int32_t handle = nextHandle();
    objects.handles.push_back(index);
    Variable& variable = objects.variables[static_cast<std::size_t>(index)];
    if (variable.latest != 0 && variable.latestGivenBack) drop(variable.latest);
    variable.latest = handle;
    variable.latestGivenBack = false;
    return handle;
}

int32_t variableIndex(const char* name) {
    auto& variables = state().variables;
    for (std::size_t i = 0; i < variables.size(); ++i)
        if (variables[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

int32_t namedIndex(const char* name, int32_t value) {
    int32_t index = variableIndex(name);
    if (index >= 0) return index;
    state().variables.push_back(Variable{name, value});
    return static_cast<int32_t>(state().variables.size() - 1);
}

void record(int32_t kind, int32_t handle, int32_t value, const char* name) {
    if (!qvRecording()) return;
    qvCall call;
    qvClearCall(call);
    call.kind = kind;
    call.handle = handle;
    call.value = value;
    qvCopyCut(call.text, sizeof call.text, name);
    qvRecord_Add(&call);
}

}  // namespace

extern "C" {

rokLong rokQObj_AllocVar(const char* name, rokLong value) {
    const char* safeName = name != nullptr ? name : "";
    const int32_t handle = newHandle(namedIndex(safeName, value));
    record(QV_CALL_ALLOC_VAR, handle, value, safeName);
    return handle;
}

void rokQObj_SetVar(rokLong handle, rokLong value) {
    Variable* variable = find(handle);
    if (variable != nullptr) variable->value = value;
    // A write to an unknown handle changes nothing, yet it is still recorded, with an empty name.
    record(QV_CALL_SET_VAR, handle, value, variable != nullptr ? variable->name.c_str() : "");
}

rokLong rokQObj_GetVar(rokLong handle) {
    Variable* variable = find(handle);
    int32_t value = variable != nullptr ? variable->value : 0;
    record(QV_CALL_GET_VAR, handle, value, variable != nullptr ? variable->name.c_str() : "");
    return value;
}

int32_t qvObj_Handle(const char* name) {
    if (name == nullptr) return 0;
    // A variable the host sets before any plug-in asks for it is made holding 0.
    const int32_t index = namedIndex(name, 0);
    const int32_t latest = state().variables[static_cast<std::size_t>(index)].latest;
    return latest != 0 ? latest : newHandle(index);
}

int32_t qvObj_NextHandle() { return nextHandle(); }

void qvObj_GiveBack(int32_t first, int32_t end) {
    for (int32_t handle = first; handle < end; ++handle) {
        Variable* variable = find(handle);
        if (variable == nullptr) continue;  // given back already, or never handed out
        if (variable->latest == handle)
            variable->latestGivenBack = true;
        else
            drop(handle);
    }
}

int32_t qvObj_TableSize() { return static_cast<int32_t>(state().handles.size()); }

int32_t qvObj_Peek(int32_t handle) {
    Variable* variable = find(handle);
    return variable != nullptr ? variable->value : 0;
}

void qvObj_Poke(int32_t handle, int32_t value) {
    if (Variable* variable = find(handle)) variable->value = value;
}

void qvObj_Reset() {
    state().variables.clear();
    state().handles.clear();
    state().firstHandle = 1;
}

}  // extern "C"
