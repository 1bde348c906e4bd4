// A plug-in whose class name and record names hold a line break followed by what looks like a
// scene line of the transcript: the host must show them escaped, never as lines of their own.
#include <cstring>
#include <new>

#include "rokQObjClass.h"

namespace {

constexpr char kForged[] = "\n7> spawn-at 0 0 0";

void nameWithBreak(char (&name)[ROK_NAME_SIZE], const char* start) {
    std::strcpy(name, start);
    std::strcat(name, kForged);
}

class lineBreakClass : public rokCustomClass {
public:
    lineBreakClass() {
        nameWithBreak(name, "lamp");
        // A formatter's text (no formatter: empty), which no host can read back.
        rokParam* labelRecord = new (std::nothrow) rokParam("label", PARAM_CUSTOMTEXT, &label, 0);
        if (labelRecord != nullptr) nameWithBreak(labelRecord->name, "label");
        AddParam(labelRecord);
    }
    int32_t label = 0;
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/line_break_names.cpp", 32) lineBreakClass;
}
