// plugin_library.h: a plug-in library loaded by path, and its factory found by its plain name.
// The library stays loaded until this object goes; classes from it must be deleted before.
#ifndef ROK_PLUGIN_LIBRARY_H
#define ROK_PLUGIN_LIBRARY_H

#include <string>

#include "engine/plugin_abi.h"

class rokCustomClass;
class rokParam;

class PluginLibrary {
public:
    // rokParam::GetValueText, a member of the plug-in's that the host reaches by its name.
#if defined(_WIN32) && defined(__i386__)
    using ValueText = void(__thiscall*)(rokParam*, char*);
#else
    using ValueText = void (*)(rokParam*, char*);
#endif

    PluginLibrary() = default;
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;
    ~PluginLibrary();

    // Loads the library; false with a message when it cannot be loaded or has no factory.
    bool open(const std::string& path, std::string& error);
    // CreateObjClass, with the ABI its classes are reached in.
    PluginFactory factory() const { return PluginFactory(factory_, abi_); }
    PluginAbi abi() const { return abi_; }
    // The framework's pieces the library exports, by name: its classes and tracked allocation.
    std::string frameworkExports() const;
    ValueText valueText() const;           // null when the library does not export it
    void* symbol(const char* name) const;  // an export of the library by its name, or null

    // The folder of the running program, where the project's own plug-in lies.
    static std::string programFolder();
    static const char* fileSuffix();  // ".so" or ".dll"

private:
    void* handle_ = nullptr;
    PluginFactory::Function factory_ = nullptr;
    PluginAbi abi_ = kNativeAbi;
};

#endif  // ROK_PLUGIN_LIBRARY_H
