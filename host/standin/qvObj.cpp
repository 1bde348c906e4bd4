// Stand-in qvObj: a table of named shared variables. Every allocation hands out a new handle,
// counted from 1; handles of the same name reach the same variable.
#include "qvObj.h"

#include <string>
#include <vector>

#include "qvStandin.h"

namespace {

// Resolves a handle in two steps: handle h reads element h - 1 of `handles`, and the index found
// there picks the variable. Both vectors only grow until a reset, so a handle keeps reaching the
// same variable. The rokQObj_ calls leave call records when recording is on, while the qvObj_
// functions work on the same table and leave none.
struct Variable {
    std::string name;
    int32_t value;
};

struct ObjState {
    std::vector<Variable> variables;
    std::vector<std::size_t> handles;  // handle - 1 -> index into variables
};

ObjState& state() {
    static auto* objects = new ObjState;  // lives as long as the process
    return *objects;
}

// The pointer holds only until a variable is added, since the vector may then move its elements;
// callers use it at once.
Variable* find(int32_t handle) {
    ObjState& objects = state();
    if (handle < 1 || static_cast<std::size_t>(handle) > objects.handles.size()) return nullptr;
    return &objects.variables[objects.handles[static_cast<std::size_t>(handle - 1)]];
}

int32_t variableIndex(const char* name) {
    auto& variables = state().variables;
    for (std::size_t i = 0; i < variables.size(); ++i)
        if (variables[i].name == name) return static_cast<int32_t>(i);
    return -1;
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
    ObjState& objects = state();
    // A name already in the table keeps its value: after a reset, allocating "a" with 5 and then
    // with 9 gives handles 1 and 2, and both read 5. The 9 goes only into the call record.
    int32_t index = variableIndex(safeName);
    if (index < 0) {
        objects.variables.push_back(Variable{safeName, value});
        index = static_cast<int32_t>(objects.variables.size() - 1);
    }
    objects.handles.push_back(static_cast<std::size_t>(index));
    int32_t handle = static_cast<int32_t>(objects.handles.size());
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
    int32_t index = variableIndex(name);
    if (index < 0) {
        // A variable the host sets before any plug-in asks for it.
        state().variables.push_back(Variable{name, 0});
        index = static_cast<int32_t>(state().variables.size() - 1);
    }
    auto& handles = state().handles;
    // Walks back to find the latest handle: with handles {0, 1, 0}, index 0 gives 3. Counting h
    // from 1 lets the unsigned loop stop at 0.
    for (std::size_t h = handles.size(); h > 0; --h)
        if (handles[h - 1] == static_cast<std::size_t>(index)) return static_cast<int32_t>(h);
    handles.push_back(static_cast<std::size_t>(index));
    return static_cast<int32_t>(handles.size());
}

int32_t qvObj_Peek(int32_t handle) {
    Variable* variable = find(handle);
    return variable != nullptr ? variable->value : 0;
}

void qvObj_Poke(int32_t handle, int32_t value) {
    if (Variable* variable = find(handle)) variable->value = value;
}

void qvObj_Reset() {
    // Both vectors are emptied together, or an old handle would index past the variables.
    state().variables.clear();
    state().handles.clear();
}

}  // extern "C"
