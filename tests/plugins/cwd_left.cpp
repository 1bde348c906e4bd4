// A broken plug-in: when a parameter changes it goes to the folder of its data files to look
// for them and stays there, which moves every relative path of the host.
#include <new>

#if defined(_WIN32)
#include <direct.h>
#else
#include <unistd.h>
#endif

#include "rokQObjClass.h"

namespace {

class folderClass : public rokCustomClass {
public:
    folderClass() { AddParam(new (std::nothrow) rokParam("level", &level, -1)); }
    void ParamChanged(rokParam*) override {
#if defined(_WIN32)
        (void)_chdir("C:\\");
#else
        (void)!chdir("/");
#endif
    }
    int32_t level = 1;
};

}  // namespace

extern "C" ROK_EXPORT rokCustomClass* CreateObjClass() {
    return new ("tests/plugins/cwd_left.cpp", 31) folderClass;
}
