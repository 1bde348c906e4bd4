// Loading a plug-in: dlopen / LoadLibraryA, its C++ ABI from its exports, then the plain
// CreateObjClass.
#include "plugin_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <climits>

#include "binary/image.h"
#include "binary/refusal.h"
#include "engine/plugin_exports.h"

PluginLibrary::~PluginLibrary() {
    if (handle_ == nullptr) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
}

std::string PluginLibrary::filePath(const std::string& path) {
#if defined(_WIN32)
    if (path.find_first_of("\\/") == std::string::npos &&
        binary::readImage(path).kind == binary::FileKind::Unreadable)
        return programFolder() + "\\" + path;
#endif
    return path;
}

std::string PluginLibrary::refusalOf(const std::string& path) {
    binary::ImageInfo image = binary::readImage(filePath(path));
    if (image.kind == binary::FileKind::Unreadable) return "";
    std::string refused = binary::refusal(image);
    return refused.empty() ? "" : "plug-in '" + path + "': " + refused;
}

bool PluginLibrary::open(const std::string& path, std::string& error) {
    // A file this host cannot drive is refused before anything of it is loaded.
    error = refusalOf(path);
    if (!error.empty()) return false;
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        error = "cannot load plug-in '" + path + "' (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    handle_ = module;
    factory_ = reinterpret_cast<PluginFactory::Function>(
        reinterpret_cast<void*>(GetProcAddress(module, "CreateObjClass")));
#else
    // A bare file name would be searched for on the library path: load it from here instead.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        error = "cannot load plug-in '" + path +
                "': " + (reason != nullptr ? reason : "unknown reason");
        return false;
    }
    factory_ = reinterpret_cast<PluginFactory::Function>(dlsym(handle_, "CreateObjClass"));
#endif
    if (!findAbi(path, error)) {
        factory_ = nullptr;
        return false;
    }
    if (factory_ == nullptr) {
        error = "plug-in '" + path + "' has no CreateObjClass";
        return false;
    }
    return true;
}

bool PluginLibrary::findAbi(const std::string& path, std::string& error) {
    // From the framework's names it exports; a library that exports none of them is taken to
    // be in the host's own.
    engine::AbiEvidence evidence =
        engine::findPluginAbi([this](const char* name) { return symbol(name) != nullptr; });
    abi_ = evidence.found ? evidence.abi : kNativeAbi;
    if (!evidence.found) return true;
    if (!engine::hostDrives(evidence.abi)) {
        error = engine::abiRefusal(path, evidence);
        return false;
    }
#if defined(_WIN32)
    // The host library it imports its one C++ member from must be of its ABI too: Wine's loader
    // leaves a missing import to fail when called.
    HMODULE world = GetModuleHandleA("qvWorld.dll");
    if (world == nullptr) return true;
    std::string mismatch = engine::worldMismatch(path, evidence, [world](const char* name) {
        return GetProcAddress(world, name) != nullptr;
    });
    if (!mismatch.empty()) {
        error = mismatch;
        return false;
    }
#endif
    return true;
}

void* PluginLibrary::symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
}

PluginLibrary::ValueText PluginLibrary::valueText() const {
    return reinterpret_cast<ValueText>(symbol(engine::valueTextName(abi_)));
}

std::string PluginLibrary::frameworkExports() const {
    // The classes by their tables of virtual operations, the allocation pair by its members,
    // under the names of the library's C++ ABI.
    std::string found, missing;
    for (const engine::FrameworkPiece& piece : engine::frameworkPieces())
        (symbol(engine::exportName(piece, abi_)) != nullptr ? found : missing) +=
            std::string(" ") + piece.piece;
    return "exports" + (found.empty() ? std::string(" none of the framework") : found) +
           (missing.empty() ? "" : "; lacks" + missing);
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
