// A plug-in's C++ ABI told from the framework's names it exports, and the one line that
// refuses a plug-in this host cannot drive.
#include "engine/plugin_exports.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "plugin_library.h"

namespace {

// The lambda holds its own copy of the set, so the lookup stays valid after the caller's set is
// gone.
engine::ExportLookup exporting(const std::set<std::string>& names) {
    return [names](const char* name) { return names.count(name) > 0; };
}

// One library and the evidence expected from it. When nothing is found, abi is still set, to the
// host's own ABI, and example is an empty string rather than null.
struct AbiCase {
    const char* library;
    std::set<std::string> exports;
    bool found;
    PluginAbi abi;
    const char* example;
};

TEST(PluginExports, TheAbiIsTheOneWhoseFrameworkNamesTheLibraryExports) {
    const AbiCase cases[] = {
        {"an MSVC-ABI plug-in",
         {"CreateObjClass", "??_7rokParam@@6B@", "??_7rokCustomClass@@6B@",
          "?GetValueText@rokParam@@QAEXPAD@Z", "?TrackedAlloc@@YAPAXIPBDH@Z"},
         true,
         PluginAbi::Msvc,
         "??_7rokParam@@6B@"},
        {"an Itanium-ABI plug-in",
         {"CreateObjClass", "_ZTV14rokCustomClass", "_ZTV6rokObj", "_ZN8rokParam12GetValueTextEPc"},
         true,
         PluginAbi::Itanium,
         "_ZTV14rokCustomClass"},
        {"a library exporting GetValueText alone",
         {"?GetValueText@rokParam@@QAEXPAD@Z"},
         true,
         PluginAbi::Msvc,
         "?GetValueText@rokParam@@QAEXPAD@Z"},
        {"more of the MSVC names than of the Itanium ones",
         {"_Z11TrackedFreePv", "??_7rokObj@@6B@", "?TrackedFree@@YAXPAX@Z"},
         true,
         PluginAbi::Msvc,
         "??_7rokObj@@6B@"},
        {"a host library", {"rokConsole_Print", "qvRecord_Count"}, false, kNativeAbi, ""},
        {"a library that exports nothing", {}, false, kNativeAbi, ""},
    };
    for (const AbiCase& c : cases) {
        engine::AbiEvidence evidence = engine::findPluginAbi(exporting(c.exports));
        EXPECT_EQ(evidence.found, c.found) << c.library;
        EXPECT_EQ(evidence.abi, c.abi) << c.library;
        // Compares the characters, which also requires a valid pointer in the cases where no ABI
        // was found.
        EXPECT_STREQ(evidence.example, c.example) << c.library;
    }
}

TEST(PluginExports, EveryPieceHasANameInEachAbi) {
    for (const engine::FrameworkPiece& piece : engine::frameworkPieces()) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(std::string(engine::exportName(piece, PluginAbi::Itanium)).rfind("_Z", 0), 0u)
            << piece.piece;
        EXPECT_EQ(engine::exportName(piece, PluginAbi::Msvc)[0], '?') << piece.piece;
        // The decorated name names the piece: ??_7rokObj@@6B@, ?TrackedFree@@YAXPAX@Z.
        EXPECT_NE(std::string(engine::exportName(piece, PluginAbi::Msvc)).find(piece.piece),
                  std::string::npos)
            << piece.piece;
    }
}

TEST(PluginExports, AHostRefusesOnlyWhatItCannotDrive) {
#if defined(_WIN32)
    // Both ABIs pass a member's object the same way here: nothing is refused.
    EXPECT_TRUE(engine::hostDrives(PluginAbi::Msvc));
    EXPECT_TRUE(engine::hostDrives(PluginAbi::Itanium));
#else
    // Away from Windows only the GNU ABI can be driven, so a plug-in of the other ABI must be
    // refused before any of its members is called.
    EXPECT_FALSE(engine::hostDrives(PluginAbi::Msvc));
    EXPECT_TRUE(engine::hostDrives(PluginAbi::Itanium));
    // Filled in by hand, because the refusal only needs the ABI and one example name to quote.
    engine::AbiEvidence msvc{true, PluginAbi::Msvc, "??_7rokCustomClass@@6B@"};
    EXPECT_EQ(engine::abiRefusal("x.dll", msvc),
              "plug-in 'x.dll' is built in the MSVC C++ ABI (its exports are ?...@@ names, such "
              "as ??_7rokCustomClass@@6B@); this host drives plug-ins of the GNU C++ ABI");
#endif
}

// The exports here are those of qvWorld.dll, not of the plug-in; the plug-in's side is given by
// its ABI alone.
struct WorldCase {
    PluginAbi plugin;
    std::set<std::string> worldExports;
    const char* refusal;  // empty: the plug-in may run against that qvWorld
};

TEST(PluginExports, APluginRunsOnlyAgainstAHostLibraryOfItsAbi) {
    // One member under its name in each ABI. Whether qvWorld.dll exports the name in the plug-in's
    // ABI decides if the two fit together.
    const char* const msvcMember = "?CreateCustomDynamicEvent@rokCustomClass@@UAEJQAM@Z";
    const char* const itaniumMember = "_ZN14rokCustomClass24CreateCustomDynamicEventEPf";
    // There are two different refusals. If the library has the member under the other ABI's name,
    // the text quotes both names; if it has neither, the text only says which one is absent. Other
    // exports, such as qvWorld_Reset, do not affect the result.
    const WorldCase cases[] = {
        {PluginAbi::Msvc, {msvcMember, "qvWorld_Reset"}, ""},
        {PluginAbi::Itanium, {itaniumMember}, ""},
        {PluginAbi::Itanium,
         {msvcMember},
         "plug-in 'x.dll' is built in the GNU C++ ABI (its exports are _Z... "
         "names, such as _ZTV8rokParam), but the host libraries here are built in the MSVC C++ "
         "ABI (qvWorld.dll exports ?CreateCustomDynamicEvent@rokCustomClass@@UAEJQAM@Z, not "
         "_ZN14rokCustomClass24CreateCustomDynamicEventEPf): use the host libraries of a build "
         "in its ABI"},
        {PluginAbi::Msvc,
         {},
         "plug-in 'x.dll' is built in the MSVC C++ ABI (its exports are ?...@@ names, such as "
         "??_7rokParam@@6B@), but the host library qvWorld.dll here exports no "
         "?CreateCustomDynamicEvent@rokCustomClass@@UAEJQAM@Z: use the host libraries of a build "
         "in its ABI"},
    };
    for (const WorldCase& c : cases) {
        // The example has to suit the ABI of the case, since the refusal quotes it word for word.
        engine::AbiEvidence plugin{
            true, c.plugin, c.plugin == PluginAbi::Msvc ? "??_7rokParam@@6B@" : "_ZTV8rokParam"};
        EXPECT_EQ(engine::worldMismatch("x.dll", plugin, exporting(c.worldExports)), c.refusal);
    }
}

TEST(PluginExports, TheBuildsOwnPluginIsFoundInItsAbiWithTheWholeFramework) {
    PluginLibrary library;
    std::string error;
    // Everything below asks the opened library, so the test stops here with the loader's message
    // if opening fails.
    ASSERT_TRUE(library.open(ROK_PLUGIN_PATH, error)) << error;
    EXPECT_EQ(library.abi(), kNativeAbi);
    EXPECT_EQ(library.factory().abi, kNativeAbi);
    // The pieces are listed in a fixed order, and the whole text is compared, so a missing or
    // reordered piece fails the test.
    EXPECT_EQ(library.frameworkExports(),
              "exports rokParam rokModuleClass rokObjClass rokCustomClass rokObj TrackedAlloc "
              "TrackedFree");
    // The address of GetValueText is found separately, as the list above does not mention it.
    EXPECT_NE(library.valueText(), nullptr);
}

}  // namespace
