// plugin_exports.h: the names under which a plug-in exports the framework in each C++ ABI, and
// how a host tells a plug-in's ABI from them and whether it can drive it. Everything here reads
// names through the caller's lookup: it loads nothing, opens no file and owns nothing, so that
// a loader (dlsym, GetProcAddress) and a reader of a file's export table can share it.
#ifndef ROK_PLUGIN_EXPORTS_H
#define ROK_PLUGIN_EXPORTS_H

#include <array>
#include <functional>
#include <string>

#include "plugin_abi.h"

namespace engine {

// One piece of the framework that every plug-in exports, by its name in each ABI.
struct FrameworkPiece {
    const char* piece;    // as the transcript names it: rokParam, ..., TrackedFree
    const char* itanium;  // its Itanium-mangled name (GCC and Clang, also on mingw)
    const char* msvc;     // its MSVC-decorated name (the engine's own)
};

// The classes by their tables of virtual operations, then the tracked allocation pair.
const std::array<FrameworkPiece, 7>& frameworkPieces();
const char* exportName(const FrameworkPiece& piece, PluginAbi abi);
// rokParam::GetValueText, the non-virtual member the host calls by its name.
const char* valueTextName(PluginAbi abi);

// Answers whether the library exports the given name.
using ExportLookup = std::function<bool(const char* name)>;

// What a library's exports say of its ABI: found when it exports a piece of the framework in
// one of the two ABIs, with one such name to quote.
struct AbiEvidence {
    bool found = false;
    PluginAbi abi = kNativeAbi;
    const char* example = "";  // a name of the framework it exports, in that ABI
};

// The ABI whose framework names the library exports (the one with more of them, should it
// export some of each); not found for a library that exports none.
AbiEvidence findPluginAbi(const ExportLookup& isExported);

// Whether this host program can call plug-ins of that ABI by slot: a Windows host drives both
// (a member call passes its object the same way in each); elsewhere only its own compiler's.
bool hostDrives(PluginAbi abi);

// "the MSVC C++ ABI", "the GNU C++ ABI".
const char* abiName(PluginAbi abi);

// The one line that refuses a plug-in this host cannot drive, without "rokhost: ": what was
// found and what this host expects.
std::string abiRefusal(const std::string& path, const AbiEvidence& evidence);

// rokCustomClass::CreateCustomDynamicEvent, which the host library qvWorld defines and every
// plug-in imports, by its name in that ABI.
const char* worldMemberName(PluginAbi abi);

// Empty when the host library qvWorld (its exports through the lookup) defines that member in
// the plug-in's ABI; else the one line that refuses the plug-in, naming both ABIs. (A Windows
// loader that lets the import stay unresolved, as Wine's does, would run the plug-in into it.)
std::string worldMismatch(const std::string& path, const AbiEvidence& plugin,
                          const ExportLookup& worldExports);

}  // namespace engine

#endif  // ROK_PLUGIN_EXPORTS_H
