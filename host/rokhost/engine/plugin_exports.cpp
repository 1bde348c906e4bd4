// The framework's export names in each C++ ABI, and a plug-in's ABI told from them.
#include "plugin_exports.h"

namespace engine {

// Tells which of two C++ ABIs a library is built in by asking the caller's lookup for the same
// framework names in both spellings and counting the hits. findPluginAbi gathers that evidence,
// hostDrives says whether this host can call such a library, and abiRefusal and worldMismatch put
// the evidence into a one-line message. Nothing is kept between calls but the constant table of
// names.
const std::array<FrameworkPiece, 7>& frameworkPieces() {
    // The order counts: the first hit is the name quoted as evidence, and
    // PluginLibrary::frameworkExports lists the pieces in this order.
    static const std::array<FrameworkPiece, 7> pieces = {{
        {"rokParam", "_ZTV8rokParam", "??_7rokParam@@6B@"},
        {"rokModuleClass", "_ZTV14rokModuleClass", "??_7rokModuleClass@@6B@"},
        {"rokObjClass", "_ZTV11rokObjClass", "??_7rokObjClass@@6B@"},
        {"rokCustomClass", "_ZTV14rokCustomClass", "??_7rokCustomClass@@6B@"},
        {"rokObj", "_ZTV6rokObj", "??_7rokObj@@6B@"},
        {"TrackedAlloc", "_Z12TrackedAllocjPKci", "?TrackedAlloc@@YAPAXIPBDH@Z"},
        {"TrackedFree", "_Z11TrackedFreePv", "?TrackedFree@@YAXPAX@Z"},
    }};
    return pieces;
}

const char* exportName(const FrameworkPiece& piece, PluginAbi abi) {
    return abi == PluginAbi::Msvc ? piece.msvc : piece.itanium;
}

const char* valueTextName(PluginAbi abi) {
    return abi == PluginAbi::Msvc ? "?GetValueText@rokParam@@QAEXPAD@Z"
                                  : "_ZN8rokParam12GetValueTextEPc";
}

namespace {

// How many pieces of the framework the library exports in that ABI, and the first of them.
int countExported(const ExportLookup& isExported, PluginAbi abi, const char*& first) {
    int count = 0;
    // first is written only on the hit that takes the count from zero to one, so with no hit it
    // keeps what the caller put there.
    for (const FrameworkPiece& piece : frameworkPieces()) {
        if (!isExported(exportName(piece, abi))) continue;
        if (count++ == 0) first = exportName(piece, abi);
    }
    // GetValueText is an eighth name, outside the table. The count goes up only after a hit, and
    // this name is quoted only when no piece of the table was found.
    if (isExported(valueTextName(abi)) && count++ == 0) first = valueTextName(abi);
    return count;
}

// What an ABI's exported names look like, for a reader who has not seen them.
const char* nameShape(PluginAbi abi) {
    return abi == PluginAbi::Msvc ? "?...@@ names" : "_Z... names";
}

}  // namespace

AbiEvidence findPluginAbi(const ExportLookup& isExported) {
    const char* itaniumFirst = "";
    const char* msvcFirst = "";
    int itanium = countExported(isExported, PluginAbi::Itanium, itaniumFirst);
    int msvc = countExported(isExported, PluginAbi::Msvc, msvcFirst);
    AbiEvidence evidence;
    if (itanium == 0 && msvc == 0) return evidence;
    evidence.found = true;
    // A tie goes to Itanium: 2 names against 5 give Msvc, 3 against 3 give Itanium. The example
    // below is chosen by the same test, so the name quoted belongs to the ABI reported.
    evidence.abi = msvc > itanium ? PluginAbi::Msvc : PluginAbi::Itanium;
    evidence.example = msvc > itanium ? msvcFirst : itaniumFirst;
    return evidence;
}

bool hostDrives(PluginAbi abi) {
#if defined(_WIN32)
    (void)abi;
    return true;
#else
    return abi == kNativeAbi;
#endif
}

const char* abiName(PluginAbi abi) {
    return abi == PluginAbi::Msvc ? "the MSVC C++ ABI" : "the GNU C++ ABI";
}

std::string abiRefusal(const std::string& path, const AbiEvidence& evidence) {
    std::string driven;
    // Asking hostDrives keeps this message in step with the platform: a Windows host names both
    // ABIs here, another host just its own.
    for (PluginAbi abi : {PluginAbi::Itanium, PluginAbi::Msvc}) {
        if (!hostDrives(abi)) continue;
        driven += (driven.empty() ? "" : " and ") + std::string(abiName(abi));
    }
    return "plug-in '" + path + "' is built in " + abiName(evidence.abi) + " (its exports are " +
           nameShape(evidence.abi) + ", such as " + evidence.example +
           "); this host drives plug-ins of " + driven;
}

const char* worldMemberName(PluginAbi abi) {
    return abi == PluginAbi::Msvc ? "?CreateCustomDynamicEvent@rokCustomClass@@UAEJQAM@Z"
                                  : "_ZN14rokCustomClass24CreateCustomDynamicEventEPf";
}

std::string worldMismatch(const std::string& path, const AbiEvidence& plugin,
                          const ExportLookup& worldExports) {
    const char* wanted = worldMemberName(plugin.abi);
    if (worldExports(wanted)) return "";
    // The other spelling is looked up just to word the message: if it is there, the host library
    // is of the other ABI; if not, the member is missing under both names. The plug-in is refused
    // either way.
    PluginAbi other = plugin.abi == PluginAbi::Msvc ? PluginAbi::Itanium : PluginAbi::Msvc;
    std::string found = worldExports(worldMemberName(other))
                            ? std::string("the host libraries here are built in ") +
                                  abiName(other) + " (qvWorld.dll exports " +
                                  worldMemberName(other) + ", not " + wanted + ")"
                            : std::string("the host library qvWorld.dll here exports no ") + wanted;
    return "plug-in '" + path + "' is built in " + abiName(plugin.abi) + " (its exports are " +
           nameShape(plugin.abi) + ", such as " + plugin.example + "), but " + found +
           ": use the host libraries of a build in its ABI";
}

}  // namespace engine
