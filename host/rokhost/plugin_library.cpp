// Loading a plug-in: dlopen / LoadLibraryA, then the plain CreateObjClass.
#include "plugin_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <climits>

PluginLibrary::~PluginLibrary() {
    if (handle_ == nullptr) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
}

bool PluginLibrary::open(const std::string& path, std::string& error) {
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        error = "cannot load plug-in '" + path + "' (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    handle_ = module;
    factory_ = reinterpret_cast<Factory>(
        reinterpret_cast<void*>(GetProcAddress(module, "CreateObjClass")));
#else
    // A bare file name would be searched for on the library path: load it from here instead.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        error = "cannot load plug-in '" + path + "': " + (reason != nullptr ? reason : "unknown reason");
        return false;
    }
    factory_ = reinterpret_cast<Factory>(dlsym(handle_, "CreateObjClass"));
#endif
    if (factory_ == nullptr) {
        error = "plug-in '" + path + "' has no CreateObjClass";
        return false;
    }
    return true;
}

std::string PluginLibrary::programFolder() {
#if defined(_WIN32)
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string program(path, length < sizeof path ? length : 0);
    std::size_t slash = program.find_last_of("\\/");
#else
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string program(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    std::size_t slash = program.rfind('/');
#endif
    return slash == std::string::npos ? "." : program.substr(0, slash);
}

const char* PluginLibrary::fileSuffix() {
#if defined(_WIN32)
    return ".dll";
#else
    return ".so";
#endif
}
