// A broken plug-in: its Identify never returns.
#include "rokQObjClass.h"

namespace {

class hangingClass : public rokCustomClass {
public:
    int Identify(char*) override {
        for (volatile bool forever = true; forever;) {
        }
        return 0;
    }
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/hang_identify.cpp", 18) hangingClass;
}
