// plugin_library.h: a plug-in library loaded by path, the C++ ABI it is built in told from its
// exports, and its factory found by its plain name. The library stays loaded until this object
// goes; classes from it must be deleted before.
#ifndef ROK_PLUGIN_LIBRARY_H
#define ROK_PLUGIN_LIBRARY_H

#include <string>

#include "engine/plugin_abi.h"

class rokCustomClass;
class rokParam;

class PluginLibrary {
public:
    // rokParam::GetValueText, a member of the plug-in's that the host reaches by its name
    // (thiscall on 32-bit Windows in both ABIs).
#if defined(_WIN32) && defined(__i386__)
    using ValueText = void(__thiscall*)(rokParam*, char*);
#else
    using ValueText = void (*)(rokParam*, char*);
#endif

    PluginLibrary() = default;
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;
    ~PluginLibrary();

    // Loads the library and finds its ABI; false with a one-line message when it cannot be
    // loaded, is built in an ABI this host cannot drive, or has no factory.
    bool open(const std::string& path, std::string& error);
    // CreateObjClass, with the ABI its classes are reached in.
    PluginFactory factory() const { return PluginFactory(factory_, abi_); }
    PluginAbi abi() const { return abi_; }  // the host's own until a library is open
    // The framework's pieces the library exports under its ABI's names: its classes and tracked
    // allocation.
    std::string frameworkExports() const;
    ValueText valueText() const;           // null when the library does not export it
    void* symbol(const char* name) const;  // an export of the library by its name, or null

    // The folder of the running program, where the project's own plug-in lies.
    static std::string programFolder();
    static const char* fileSuffix();  // ".so" or ".dll"
    // The file a path names: a bare file name that is not in the current folder is the one
    // beside the program, where a Windows loader finds it.
    static std::string filePath(const std::string& path);
    // Empty when this host can drive the file (or cannot read it: the loader then says why);
    // else the one line that refuses it: what the file is and what this host drives.
    static std::string refusalOf(const std::string& path);

private:
    // Sets abi_ from the exports; false with the message when this host cannot drive it here.
    bool findAbi(const std::string& path, std::string& error);

    void* handle_ = nullptr;
    PluginFactory::Function factory_ = nullptr;
    PluginAbi abi_ = kNativeAbi;
};

#endif  // ROK_PLUGIN_LIBRARY_H
