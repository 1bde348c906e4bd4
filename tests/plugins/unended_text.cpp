// A broken plug-in: a custom-text formatter that writes its text without ending it.
#include <cstring>
#include <new>

#include "rokQObjClass.h"

namespace {

// The missing terminator is the fault this plug-in exists for.
void unendedFormatter(char* out, void*, int32_t) {
    std::memcpy(out, "xxxxx", 5);  // NOLINT(bugprone-not-null-terminated-result)
}

class unendedClass : public rokCustomClass {
public:
    unendedClass() {
        AddParam(new (std::nothrow) rokParam("shade", PARAM_CUSTOMTEXT, &shade,
                                             reinterpret_cast<intptr_t>(&unendedFormatter)));
    }
    int32_t shade = 0;
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/unended_text.cpp", 24) unendedClass;
}
