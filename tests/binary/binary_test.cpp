// The plug-in file reader, the host's refusal line and the binary.* checks: on the project's
// own built plug-ins, which pass; on crafted images that each fail one check with its reason;
// and on every prefix of a real plug-in and of the crafted images, which must not crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "binary/checks.h"
#include "binary/image.h"
#include "binary/refusal.h"
#include "image_fixtures.h"

using namespace binary;
using fixtures::Bytes;

namespace {

// Wraps the pointer-and-length form of readImage, so that crafted images are parsed straight from
// memory. Tests that need a path, such as those that call runBinaryCheck, go through TemporaryFile
// instead.
ImageInfo read(const Bytes& bytes) { return readImage(bytes.data(), bytes.size()); }

// Finds the check by name and runs it on an image already read. A misspelt name records a test
// failure here and returns a Fail result, so that the null pointer is not followed. EXPECT is used
// because gtest's ASSERT macros return void and do not compile in a function with a result.
CheckResult runCheck(const char* name, const ImageInfo& info) {
    const BinaryCheck* check = findBinaryCheck(name);
    EXPECT_NE(check, nullptr) << name;
    return check != nullptr ? check->run(info) : CheckResult{CheckOutcome::Fail, "no such check"};
}

// Reads in binary mode, so that Windows does not translate line ends or stop at a 0x1A byte. A
// file that cannot be opened gives an empty vector and no error, so the caller has to check the
// size.
Bytes fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A file of the test's own, removed at the end.
class TemporaryFile {
public:
    // The path depends on the name alone, so two live objects with one name would share a file. A
    // loop may reuse a name, because each pass destroys its object before the next one writes.
    TemporaryFile(const std::string& name, const Bytes& bytes)
        : path_(::testing::TempDir() + "rok_binary_" + name) {
        // The stream is local to the constructor: it is flushed and closed when the body ends,
        // before a test can open the path for reading.
        std::ofstream file(path_, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    ~TemporaryFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// An ELF plug-in of this host's own class and machine.
fixtures::ElfLayout hostElf() {
    fixtures::ElfLayout layout;
    // On a host whose own format is not ELF the layout falls back to 64-bit x86-64. The image is
    // then still a well-formed ELF file for the export, import and relocation tests, though
    // binary.machine fails it there.
    HostBuild host = thisHostBuild();
    layout.wide = host.format == FileKind::Elf ? host.is64 : true;
    layout.machine =
        host.format == FileKind::Elf && host.machine != 0 ? host.machine : kElfMachineX86_64;
    return layout;
}

// The last two flags say which plug-in ABIs the host drives, first MSVC and then GNU. The refusal
// tests name these constants instead of taking the build's own host, so that the expected lines
// are the same on each platform.
const HostBuild kLinuxHost = {FileKind::Elf, true, kElfMachineX86_64, false, true};
// Drives both ABIs, so an MSVC-ABI and a GNU-ABI DLL are each accepted, but a DLL that mixes the
// two is still refused.
const HostBuild kMingwHost = {FileKind::Pe, false, kPeMachineI386, true, true};
const HostBuild kMsvcOnlyHost = {FileKind::Pe, false, kPeMachineI386, true, false};
const HostBuild kGnuOnlyWindowsHost = {FileKind::Pe, false, kPeMachineI386, false, true};

}  // namespace

// ---- the project's own plug-ins ---------------------------------------------------------------

struct OwnPlugin {
    // Becomes the last part of the test's name, so it must be unique in the list and hold nothing
    // but letters, digits and underscores, as gtest demands.
    const char* what;
    const char* path;
    // A stray export the build is known to have, which binary.exports names while it lasts.
    const char* knownStrayExport;
};

// gtest finds this overload by the argument's type, so it must stay in the same namespace as the
// struct. Without it a failure would show the parameter as raw bytes.
void PrintTo(const OwnPlugin& plugin, std::ostream* out) { *out << plugin.what; }

class OwnPluginTest : public ::testing::TestWithParam<OwnPlugin> {};

// Looks at each built plug-in twice: first at the fields of the image as read, then through
// runBinaryCheck, which is given the path. Two known failures are accepted, each only with a
// reason that names its cause.
TEST_P(OwnPluginTest, PassesEveryBinaryCheckAndIsNotRefused) {
    const std::string path = GetParam().path;
    ImageInfo info = readImage(path);
    // Stops the test here for a file of another kind, since the expectations below would only
    // repeat that one fault.
    ASSERT_TRUE(info.kind == FileKind::Pe || info.kind == FileKind::Elf) << describe(info);
    // The damage strings are joined so that one comparison covers all five; on a failure gtest
    // prints whichever of them is not empty.
    EXPECT_EQ(info.damage.header + info.damage.exports + info.damage.imports + info.damage.tls +
                  info.damage.relocations,
              "");
    EXPECT_TRUE(info.library);
    EXPECT_EQ(pluginAbi(info), CppAbi::Itanium);
    EXPECT_TRUE(exportsFactory(info));
    EXPECT_EQ(refusal(info), "");
    for (const BinaryCheck& check : binaryChecks()) {
        CheckResult result = runBinaryCheck(check, path);
#if defined(__MINGW32__)
        // The mingw-w64 runtime's start-up code registers TLS callbacks in every DLL
        // (__dyn_tls_init, __dyn_tls_dtor, winpthreads' __dyn_tls_pthread): this build is not
        // the engine's, and the check says so.
        if (std::string(check.name) == "binary.tls") {
            // On this toolchain the failure is required, not just tolerated: if the TLS check
            // began to pass, this line would report it and the exception could go.
            EXPECT_EQ(result.outcome, CheckOutcome::Fail) << result.reason;
            EXPECT_NE(result.reason.find("TLS callback"), std::string::npos) << result.reason;
            continue;
        }
#endif
        const char* stray = GetParam().knownStrayExport;
        // The exception holds only while the check fails. Once the build no longer exports the
        // stray name, the check passes, the condition is false and the ordinary expectations below
        // apply without a change to the table.
        if (stray != nullptr && std::string(check.name) == "binary.exports" &&
            result.outcome == CheckOutcome::Fail) {
            EXPECT_NE(result.reason.find(stray), std::string::npos) << result.reason;
            continue;
        }
        // Excludes Fail rather than demanding Pass, because some checks answer Skip for an ELF
        // file, as binary.versions and binary.tls do. Whatever the outcome, a reason must be
        // given.
        EXPECT_NE(result.outcome, CheckOutcome::Fail) << check.name << ": " << result.reason;
        EXPECT_FALSE(result.reason.empty()) << check.name;
    }
}

// The typeinfo of the sample's own class, which GCC for mingw marks for export
// (-export:_ZTI15sampleGlowClass in sampleGlow.cpp's .drectve); tulLamp1Class's it does not.
#if defined(__MINGW32__)
const char* const kGlowStray = "_ZTI15sampleGlowClass";
#else
// With a null pointer the exception in the test above never applies, so a failing export check
// counts as a failure there.
const char* const kGlowStray = nullptr;
#endif

// The lambda turns the label into the test's name, for example
// Built/OwnPluginTest.PassesEveryBinaryCheckAndIsNotRefused/sample_glow, which is what a
// --gtest_filter has to match.
INSTANTIATE_TEST_SUITE_P(
    Built, OwnPluginTest,
    ::testing::Values(OwnPlugin{"tul_lamp1", ROK_PLUGIN_FILE, nullptr},
                      OwnPlugin{"tul_lamp1_seam", ROK_SEAM_PLUGIN_FILE, nullptr},
                      OwnPlugin{"sample_glow", ROK_GLOW_FILE, kGlowStray}),
    [](const ::testing::TestParamInfo<OwnPlugin>& param) { return std::string(param.param.what); });

TEST(OwnPlugin, ExportsTheFrameworkAndNothingOfItsOwnClass) {
    ImageInfo info = readImage(ROK_PLUGIN_FILE);
    std::size_t framework = 0;
    for (const std::string& name : info.exports) {
        // Searches the whole decorated name, not just its owner, so that a function of another
        // class that merely takes a tulLamp1Class parameter is caught too.
        EXPECT_EQ(name.find("tulLamp1Class"), std::string::npos) << name;
        // Counts a name when its outermost class or function belongs to the framework. Undecorated
        // exports such as CreateObjClass are passed over, as they carry no owner.
        if (isItaniumName(name)) framework += isFrameworkOwner(cppNameOwner(name)) ? 1 : 0;
    }
    // A lower bound rather than an exact count, so the framework may gain or lose a few exports
    // without breaking the test, while a build that exports hardly anything fails.
    EXPECT_GT(framework, 60u);
}

TEST(OwnPlugin, AHostLibraryIsALibraryWithoutTheFactory) {
    ImageInfo info = readImage(ROK_HOST_LIBRARY_FILE);
    EXPECT_TRUE(info.library);
    EXPECT_FALSE(exportsFactory(info));
    std::string line = refusal(info);
    EXPECT_NE(line.find("without CreateObjClass"), std::string::npos) << line;
    EXPECT_EQ(runCheck("binary.exports", info).outcome, CheckOutcome::Fail);
}

// ---- crafted images: each fails one check, with its reason ---------------------------------

TEST(CraftedPe, TheDefaultPluginPassesEveryCheck) {
    // An empty initialiser gives the fixture's default layout. The counts and names below pin that
    // default, which the failing cases start from, so a change to the fixture's defaults has to be
    // carried over here.
    ImageInfo info = read(fixtures::buildPe({}));
    ASSERT_EQ(info.kind, FileKind::Pe);
    EXPECT_EQ(info.damage.header, "");
    EXPECT_EQ(info.machine, kPeMachineI386);
    EXPECT_FALSE(info.is64);
    EXPECT_TRUE(info.library);
    EXPECT_EQ(info.subsystem, 2);
    EXPECT_EQ(info.exports.size(), 5u);
    // Asserted, not expected, because the next lines index into the vector.
    ASSERT_EQ(info.imports.size(), 3u);
    EXPECT_EQ(info.imports[1].name, "msvcrt.dll");
    EXPECT_EQ(info.imports[1].symbols, (std::vector<std::string>{"malloc", "free"}));
    EXPECT_TRUE(info.hasRelocations);
    // The default has no TLS directory at all. That is not the same as tlsCallbacks = 0, which
    // writes a directory with an empty callback list, as ATlsDirectoryWithoutCallbacksPasses
    // shows.
    EXPECT_FALSE(info.hasTlsDirectory);
    EXPECT_EQ(pluginAbi(info), CppAbi::Msvc);
    for (const BinaryCheck& check : binaryChecks()) {
        CheckResult result = check.run(info);
        // Demands Pass, where the ELF tests also accept Skip: each check has something to say
        // about a PE file.
        EXPECT_EQ(result.outcome, CheckOutcome::Pass) << check.name << ": " << result.reason;
    }
}

// One default PE layout with one thing changed, and the check that must fail for it. The other
// checks must still pass, so a new case may not upset a second one.
struct FailingCase {
    const char* name;
    fixtures::PeLayout layout;
    const char* check;
    std::vector<const char*> reasonWords;  // each of them in the reason
};

// Applies one edit to a fresh default layout. The parameter is a plain function pointer, so a
// lambda passed here cannot capture anything.
fixtures::PeLayout changed(void (*change)(fixtures::PeLayout&)) {
    fixtures::PeLayout layout;
    change(layout);
    return layout;
}

const FailingCase kFailingPe[] = {
    {"versions_6_0",
     changed([](fixtures::PeLayout& s) {
         // Both version pairs are raised, so the reason has to name both fields. The minor number
         // is written with two digits: 6 and 0 give 6.00, and the limit of 5 and 1 gives 5.01.
         s.subsystemMajor = s.osMajor = 6;
         s.subsystemMinor = s.osMinor = 0;
     }),
     "binary.versions",
     {"MajorSubsystemVersion", "MajorOperatingSystemVersion", "6.00", "5.01"}},
    {"os_version_5_02",
     changed([](fixtures::PeLayout& s) { s.osMinor = 2; }),
     "binary.versions",
     {"MajorOperatingSystemVersion.MinorOperatingSystemVersion 5.02"}},
    {"machine_x86_64",
     changed([](fixtures::PeLayout& s) {
         // The machine and the header width are separate fields and are changed together here,
         // which gives a consistent PE32+ file. The ARM64 case below changes the machine alone and
         // so keeps the 32-bit header.
         s.machine = kPeMachineAmd64;
         s.wide = true;
     }),
     "binary.machine",
     {"64-bit x86-64", "PE32+", "0x8664"}},
    {"machine_arm64_in_pe32",
     changed([](fixtures::PeLayout& s) { s.machine = kPeMachineArm64; }),
     "binary.machine",
     {"ARM64", "0xAA64"}},
    {"plug_in_class_exported",
     changed([](fixtures::PeLayout& s) { s.exports.push_back("?Create@tulLamp1Class@@UAEJXZ"); }),
     "binary.exports",
     {"?Create@tulLamp1Class@@UAEJXZ", "(of tulLamp1Class)", "1 exported"}},
    {"itanium_plug_in_class_exported",
     changed([](fixtures::PeLayout& s) { s.exports.push_back("_ZTV13tulLamp1Class"); }),
     "binary.exports",
     {"_ZTV13tulLamp1Class", "tulLamp1Class"}},
    {"no_factory",
     changed([](fixtures::PeLayout& s) { s.exports.erase(s.exports.begin()); }),
     "binary.exports",
     {"CreateObjClass is not exported"}},
    {"decorated_factory",
     changed([](fixtures::PeLayout& s) { s.exports[0] = "?CreateObjClass@@YAPAVrokObjClass@@XZ"; }),
     "binary.exports",
     {"?CreateObjClass@@YAPAVrokObjClass@@XZ", "extern \"C\""}},
    {"gnu_runtime_imported",
     changed([](fixtures::PeLayout& s) {
         // Two foreign libraries are added so that the reason must list both, not stop at the
         // first. The expected text also shows the form: the library, then its imported symbols in
         // parentheses.
         s.imports.push_back({"libstdc++-6.dll", {"_ZNSt8ios_base4InitC1Ev"}});
         s.imports.push_back({"libgcc_s_dw2-1.dll", {"__udivdi3"}});
     }),
     "binary.imports",
     {"libstdc++-6.dll (_ZNSt8ios_base4InitC1Ev)", "libgcc_s_dw2-1.dll", "-static"}},
    {"debug_runtime_imported",
     changed([](fixtures::PeLayout& s) {
         s.imports.push_back({"MSVCR120D.dll", {"_CrtDbgReport"}});
     }),
     "binary.imports",
     {"MSVCR120D.dll", "debug"}},
    {"delay_loaded_library",
     changed([](fixtures::PeLayout& s) {
         // It is the library that fails, not the delayed loading:
         // OrdinalImportsAndDelayLoadsAreRead delay-loads qvObj.dll and passes the same check.
         s.delayImports.push_back({"user32.dll", {"MessageBoxA"}});
     }),
     "binary.imports",
     {"user32.dll (delay-loaded) (MessageBoxA)"}},
    {"tls_callbacks",
     changed([](fixtures::PeLayout& s) { s.tlsCallbacks = 2; }),
     "binary.tls",
     {"2 TLS callback(s) at 0x10001000 and 0x10001010", "AddressOfCallBacks"}},
    {"relocations_stripped",
     changed([](fixtures::PeLayout& s) { s.relocations = false; }),
     "binary.relocations",
     {"no base relocations"}},
};

void PrintTo(const FailingCase& c, std::ostream* out) { *out << c.name; }

class FailingPeTest : public ::testing::TestWithParam<FailingCase> {};

TEST_P(FailingPeTest, FailsItsOneCheckWithItsReason) {
    const FailingCase& c = GetParam();
    ImageInfo info = read(fixtures::buildPe(c.layout));
    // A damaged header makes checks fail for the damage itself, which would hide the reason this
    // case is about, so the crafted image must be sound first.
    ASSERT_EQ(info.damage.header, "");
    for (const BinaryCheck& check : binaryChecks()) {
        CheckResult result = check.run(info);
        // The std::string makes this a comparison of text; two const char pointers would be
        // compared by address.
        if (std::string(check.name) != c.check) {
            EXPECT_EQ(result.outcome, CheckOutcome::Pass) << check.name << ": " << result.reason;
            continue;
        }
        EXPECT_EQ(result.outcome, CheckOutcome::Fail) << check.name << ": " << result.reason;
        for (const char* word : c.reasonWords)
            EXPECT_NE(result.reason.find(word), std::string::npos)
                << check.name << ": '" << word << "' not in: " << result.reason;
    }
}

INSTANTIATE_TEST_SUITE_P(Crafted, FailingPeTest, ::testing::ValuesIn(kFailingPe),
                         [](const ::testing::TestParamInfo<FailingCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(CraftedPe, ImportsAreComparedWithoutLetterCase) {
    fixtures::PeLayout layout;
    // Replaces the default import list with names in other letter cases, for example MSVCRT.dll
    // where the default has msvcrt.dll. Windows itself ignores case in DLL names, so the check has
    // to as well.
    layout.imports = {{"KERNEL32.DLL", {"GetLastError"}},
                      {"MSVCRT.dll", {"free"}},
                      {"QVWORLD.DLL", {"?CreateCustomDynamicEvent@rokCustomClass@@UAEJQAM@Z"}}};
    CheckResult result = runCheck("binary.imports", read(fixtures::buildPe(layout)));
    EXPECT_EQ(result.outcome, CheckOutcome::Pass) << result.reason;
}

TEST(CraftedPe, ATlsDirectoryWithoutCallbacksPasses) {
    fixtures::PeLayout layout;
    // Zero still writes the directory, only with no callback in it. The check must therefore judge
    // the callbacks and not the mere presence of a directory.
    layout.tlsCallbacks = 0;
    ImageInfo info = read(fixtures::buildPe(layout));
    EXPECT_TRUE(info.hasTlsDirectory);
    CheckResult result = runCheck("binary.tls", info);
    EXPECT_EQ(result.outcome, CheckOutcome::Pass);
    EXPECT_EQ(result.reason, "a TLS directory without callbacks");
}

TEST(CraftedPe, OrdinalImportsAndDelayLoadsAreRead) {
    fixtures::PeLayout layout;
    layout.delayImports = {{"qvObj.dll", {"rokQObj_GetVar"}}};
    ImageInfo info = read(fixtures::buildPe(layout));
    // The three default imports come first and the delay-loaded one is appended, which puts it at
    // index 3. The size is asserted before that index is used.
    ASSERT_EQ(info.imports.size(), 4u);
    EXPECT_TRUE(info.imports[3].delayed);
    EXPECT_EQ(info.imports[3].symbols, std::vector<std::string>{"rokQObj_GetVar"});
    EXPECT_EQ(runCheck("binary.imports", info).outcome, CheckOutcome::Pass);
}

TEST(CraftedPe, ATruncatedImageFailsEveryCheckAsDamaged) {
    const Bytes whole = fixtures::buildPe({});
    struct Cut {
        std::size_t size;
        const char* damage;
    };
    // Each cut ends in a later structure than the one before. The MS-DOS header is 64 bytes (0x40)
    // long, so 0x30 ends inside it and 0x42 ends two bytes after it, before the PE header. The
    // last cut keeps all the headers but only 0x40 bytes of section data.
    const Cut cuts[] = {
        {0x30, "cut short within the MS-DOS header"},
        {0x42, "cut short before the PE header"},
        {0x60, "cut short within the optional header"},
        {0x150, "cut short within the section table"},
        {fixtures::kPeHeaderSize + 0x40, "section 1 (.rdata) runs past the end of the file"},
    };
    for (const Cut& cut : cuts) {
        TemporaryFile file(
            "truncated.dll",
            Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut.size)));
        ImageInfo info = readImage(file.path());
        // Even the shortest cut keeps the MZ signature, so the file still counts as PE. That is
        // why the checks call it damaged and not "not a library".
        EXPECT_EQ(info.kind, FileKind::Pe);
        EXPECT_NE(info.damage.header.find(cut.damage), std::string::npos)
            << cut.size << ": " << info.damage.header;
        for (const BinaryCheck& check : binaryChecks()) {
            // Header damage is reported by each check with the same text, even by a check whose
            // own table might still be readable, because nothing located through a broken header
            // can be relied on.
            CheckResult result = runBinaryCheck(check, file.path());
            EXPECT_EQ(result.outcome, CheckOutcome::Fail) << check.name << " at " << cut.size;
            EXPECT_EQ(result.reason, "a damaged PE file: " + info.damage.header) << check.name;
        }
        std::string line = refusal(info, kMingwHost);
        // A search with rfind from position 0 can match only at the start, so this asks whether
        // the line begins with the text.
        EXPECT_EQ(line.rfind("a damaged PE file (", 0), 0u) << line;
    }
}

TEST(CraftedPe, TablesPastTheEndAreDamageOfTheirOwn) {
    // The section table stays; its raw data is cut after the exports, so that the later
    // tables lie outside the file: each check that needs one says which.
    fixtures::PeLayout layout;
    // The default layout has no TLS directory, so one is added; otherwise there would be no TLS
    // table for the cut to damage.
    layout.tlsCallbacks = 1;
    Bytes bytes = fixtures::buildPe(layout);
    bytes.resize(fixtures::kPeHeaderSize + 0xA0);
    ImageInfo info = read(bytes);
    EXPECT_NE(info.damage.header, "");
    EXPECT_NE(info.damage.imports, "");
    EXPECT_NE(info.damage.tls, "");
    EXPECT_NE(info.damage.relocations, "");
}

TEST(CraftedElf, TheDefaultPluginPassesEveryCheck) {
    // Runs once with and once without section headers. A stripped ELF file may lack them and still
    // load, so the reader has to find the exports and the needed libraries through the dynamic
    // segment as well.
    for (bool sections : {true, false}) {
        fixtures::ElfLayout layout = hostElf();
        layout.sectionHeaders = sections;
        ImageInfo info = read(fixtures::buildElf(layout));
        ASSERT_EQ(info.kind, FileKind::Elf);
        EXPECT_EQ(info.damage.header + info.damage.exports + info.damage.imports, "");
        EXPECT_TRUE(info.library);
        // Compares the whole list, so a symbol the layout marks as hidden would show up here as an
        // extra export.
        EXPECT_EQ(info.exports, layout.exports) << "from the section headers: " << sections;
        EXPECT_EQ(info.needed, layout.needed);
        EXPECT_EQ(pluginAbi(info), CppAbi::Itanium);
        for (const BinaryCheck& check : binaryChecks()) {
            CheckResult result = check.run(info);
            // A Windows host drives no ELF file: the machine check says so there.
            bool elfHost = thisHostBuild().format == FileKind::Elf;
            // Holds the outcome that must not occur. On an ELF host that is Fail for each check.
            // On a Windows host binary.machine has to refuse the file, so there Pass is the
            // forbidden outcome for it, while for binary.exports it is still Fail.
            CheckOutcome worst = elfHost || std::string(check.name) != "binary.machine"
                                     ? CheckOutcome::Fail
                                     : CheckOutcome::Pass;
            EXPECT_NE(result.outcome, worst) << check.name << ": " << result.reason;
        }
        EXPECT_EQ(runCheck("binary.versions", info).outcome, CheckOutcome::Skip);
        EXPECT_EQ(runCheck("binary.tls", info).outcome, CheckOutcome::Skip);
    }
}

TEST(CraftedElf, BothClassesAndByteOrdersAreRead) {
    for (bool wide : {false, true}) {
        for (bool big : {false, true}) {
            // Uses the fixture's own layout and not hostElf, since only the reading is tested: no
            // check runs, so the machine need not suit this host.
            fixtures::ElfLayout layout;
            layout.wide = wide;
            layout.bigEndian = big;
            layout.machine = 21;  // PowerPC64, whatever the class
            ImageInfo info = read(fixtures::buildElf(layout));
            EXPECT_EQ(info.is64, wide);
            EXPECT_EQ(info.machine, 21);
            // The two flags are printed on a failure to identify the pass: 01 means 32-bit and
            // big-endian.
            EXPECT_EQ(info.exports, layout.exports) << wide << big;
            EXPECT_EQ(info.needed, layout.needed) << wide << big;
        }
    }
}

TEST(CraftedElf, ATextRelocationFailsTheRelocationCheck) {
    // ELF can record text relocations in two ways, by a DT_TEXTREL entry or by the DF_TEXTREL bit
    // in DT_FLAGS. Each pass sets one of them alone, and both must end in the same textRelocations
    // field, which is why the reason names the pair.
    for (bool flag : {false, true}) {
        fixtures::ElfLayout layout = hostElf();
        (flag ? layout.textRelocationFlag : layout.textRelocationTag) = true;
        ImageInfo info = read(fixtures::buildElf(layout));
        EXPECT_TRUE(info.textRelocations);
        CheckResult result = runCheck("binary.relocations", info);
        EXPECT_EQ(result.outcome, CheckOutcome::Fail);
        EXPECT_NE(result.reason.find("DT_TEXTREL or DF_TEXTREL"), std::string::npos)
            << result.reason;
        EXPECT_NE(result.reason.find("-fPIC"), std::string::npos) << result.reason;
        EXPECT_EQ(runCheck("binary.exports", info).outcome, CheckOutcome::Pass);
    }
}

TEST(CraftedElf, AnExportedPluginClassMemberFailsTheExportCheck) {
    fixtures::ElfLayout layout = hostElf();
    layout.exports.push_back("_ZN13tulLamp1Class6CreateEv");
    // Without the hidden symbols the image holds no other list of names that could be taken for
    // the source of the failure.
    layout.hidden.clear();
    CheckResult result = runCheck("binary.exports", read(fixtures::buildElf(layout)));
    EXPECT_EQ(result.outcome, CheckOutcome::Fail);
    EXPECT_NE(result.reason.find("_ZN13tulLamp1Class6CreateEv (of tulLamp1Class)"),
              std::string::npos)
        << result.reason;
}

TEST(CraftedElf, AForeignLibraryFailsTheImportCheck) {
    fixtures::ElfLayout layout = hostElf();
    // Added to the default libraries, which pass in TheDefaultPluginPassesEveryCheck, so the
    // failure can come from this entry alone.
    layout.needed.push_back("libboost_system.so.1.74.0");
    CheckResult result = runCheck("binary.imports", read(fixtures::buildElf(layout)));
    EXPECT_EQ(result.outcome, CheckOutcome::Fail);
    EXPECT_NE(result.reason.find("needs libboost_system.so.1.74.0"), std::string::npos)
        << result.reason;
}

TEST(CraftedElf, AnotherClassFailsTheMachineCheck) {
    fixtures::ElfLayout layout = hostElf();
    // Flips the class but keeps the machine: on a 64-bit x86-64 host this gives a 32-bit file
    // still marked x86-64. A check that compared the machine number alone would let it through.
    layout.wide = !layout.wide;
    CheckResult result = runCheck("binary.machine", read(fixtures::buildElf(layout)));
    EXPECT_EQ(result.outcome, CheckOutcome::Fail) << result.reason;
}

TEST(CraftedElf, AnExecutableIsNoSharedObject) {
    fixtures::ElfLayout layout = hostElf();
    // A position-independent executable has the same ELF file type as a shared object, so the type
    // field cannot tell them apart and the reader has to look at other marks.
    layout.pie = true;
    ImageInfo info = read(fixtures::buildElf(layout));
    EXPECT_FALSE(info.library);
    EXPECT_NE(describe(info).find("ELF executable (PIE)"), std::string::npos) << describe(info);
    layout.pie = false;
    // Type 1 is a relocatable object file, the .o that a linker takes as input.
    layout.type = 1;
    EXPECT_NE(describe(read(fixtures::buildElf(layout))).find("ELF object file"),
              std::string::npos);
}

TEST(NoLibrary, EveryCheckFailsOnATextFileAnEmptyFileAndAMissingFile) {
    struct File {
        const char* name;
        Bytes bytes;
        const char* what;
    };
    // The verdict has to come from the content and not from the name: empty.dll is an empty file
    // despite its extension. For random.bin the reason shows the first four of its five bytes, in
    // lower-case hexadecimal.
    const File files[] = {
        {"notes.txt", fixtures::textOf("#!/bin/sh\necho this is no plug-in\n"), "a text file"},
        {"empty.dll", Bytes(), "an empty file"},
        {"archive.a",
         fixtures::textOf("!<arch>\n/               0           0     0     0       4 `\n"),
         "an ar archive"},
        {"random.bin", Bytes{0x00, 0x01, 0x02, 0xFF, 0x10},
         "neither a PE nor an ELF file (it starts 00 01 02 ff)"},
    };
    for (const File& f : files) {
        TemporaryFile file(f.name, f.bytes);
        for (const BinaryCheck& check : binaryChecks()) {
            CheckResult result = runBinaryCheck(check, file.path());
            EXPECT_EQ(result.outcome, CheckOutcome::Fail) << check.name;
            EXPECT_EQ(result.reason.rfind(std::string("not a library: ") + f.what, 0), 0u)
                << check.name << ": " << result.reason;
        }
    }
    // The folder "no" is not created by the test, so opening fails. The reason is compared in full
    // here, as there is no file content to describe after it.
    CheckResult missing =
        runBinaryCheck(binaryChecks().front(), ::testing::TempDir() + "no/such.dll");
    EXPECT_EQ(missing.outcome, CheckOutcome::Fail);
    EXPECT_EQ(missing.reason, "not a library: a file that cannot be opened");
}

// ---- the refusal line -------------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    Bytes image;
    HostBuild host;
    const char* line;  // empty: driven
};

Bytes gnuPe() {
    fixtures::PeLayout layout;
    // Replaces the whole export list. If the default's MSVC-decorated names stayed beside these,
    // the DLL would carry both ABIs and be refused on that ground.
    layout.exports = {"CreateObjClass", "_ZN8rokParamC1EPKcPil", "_ZTV14rokCustomClass"};
    return fixtures::buildPe(layout);
}

Bytes linuxElf() {
    fixtures::ElfLayout layout;
    // The machine is fixed here, unlike in hostElf, so that the expected "64-bit x86-64" holds
    // wherever the tests are built.
    layout.machine = kElfMachineX86_64;
    return fixtures::buildElf(layout);
}

Bytes peWith(void (*change)(fixtures::PeLayout&)) { return fixtures::buildPe(changed(change)); }

// Each line is compared in full, so a change of wording in refusal has to be repeated here. A file
// of the wrong kind, machine or type gets a line with both what was found and what the host
// drives; a missing or decorated factory and an ABI mismatch have shorter lines of their own.
const RefusalCase kRefusals[] = {
    {"msvc_plugin_on_a_mingw_host", fixtures::buildPe({}), kMingwHost, ""},
    {"gnu_plugin_on_a_mingw_host", gnuPe(), kMingwHost, ""},
    {"elf_plugin_on_a_linux_host", linuxElf(), kLinuxHost, ""},
    {"gnu_plugin_on_an_msvc_host", gnuPe(), kMsvcOnlyHost,
     "built in the GNU C++ ABI (its exports are _ZN... names); this host drives MSVC-ABI "
     "plug-ins"},
    {"msvc_plugin_on_a_gnu_host", fixtures::buildPe({}), kGnuOnlyWindowsHost,
     "built in the MSVC C++ ABI (its exports are ?...@@ names); this host drives GNU-C++-ABI "
     "plug-ins"},
    {"windows_dll_on_a_linux_host", fixtures::buildPe({}), kLinuxHost,
     "a 32-bit i386 Windows DLL in the MSVC C++ ABI; this host drives 64-bit x86-64 ELF shared "
     "objects in the GNU C++ ABI"},
    {"64_bit_dll_on_a_mingw_host", peWith([](fixtures::PeLayout& s) {
         s.machine = kPeMachineAmd64;
         s.wide = true;
     }),
     kMingwHost,
     "a 64-bit x86-64 Windows DLL in the MSVC C++ ABI; this host drives 32-bit i386 Windows "
     "DLLs in the MSVC or GNU C++ ABI"},
    {"elf_on_a_mingw_host", linuxElf(), kMingwHost,
     "a 64-bit x86-64 ELF shared object in the GNU C++ ABI; this host drives 32-bit i386 "
     "Windows DLLs in the MSVC or GNU C++ ABI"},
    {"exe_on_a_mingw_host", peWith([](fixtures::PeLayout& s) { s.dll = false; }), kMingwHost,
     "a 32-bit i386 Windows program (EXE) in the MSVC C++ ABI; this host drives 32-bit i386 "
     "Windows DLLs in the MSVC or GNU C++ ABI"},
    {"text_file", fixtures::textOf("module = lights\n"), kLinuxHost,
     "not a library: a text file; this host drives 64-bit x86-64 ELF shared objects in the GNU "
     "C++ ABI"},
    {"empty_file", Bytes(), kMingwHost,
     "not a library: an empty file; this host drives 32-bit i386 Windows DLLs in the MSVC or "
     "GNU C++ ABI"},
    {"no_factory", peWith([](fixtures::PeLayout& s) { s.exports.erase(s.exports.begin()); }),
     kMingwHost,
     "a 32-bit i386 Windows DLL without CreateObjClass; a plug-in exports its factory "
     "CreateObjClass undecorated, declared extern \"C\""},
    {"decorated_factory",
     peWith([](fixtures::PeLayout& s) { s.exports[0] = "?CreateObjClass@@YAPAVrokObjClass@@XZ"; }),
     kMingwHost,
     "exports CreateObjClass only decorated, as ?CreateObjClass@@YAPAVrokObjClass@@XZ; a "
     "plug-in exports it undecorated, declared extern \"C\""},
    {"both_abis", peWith([](fixtures::PeLayout& s) { s.exports.push_back("_ZTV8rokParam"); }),
     kMingwHost,
     "exports names of both C++ ABIs (?...@@ and _ZN... names); this host drives plug-ins of "
     "one C++ ABI, MSVC or GNU"},
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, SaysWhatWasFoundAndWhatWasExpectedInOneLine) {
    const RefusalCase& c = GetParam();
    // Reads from memory and passes the host explicitly, so neither the file system nor the
    // platform of the build affects the result.
    std::string line = refusal(read(c.image), c.host);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(line.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Hosts, RefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& param) {
                             return std::string(param.param.name);
                         });

// ---- decorated names --------------------------------------------------------------------------

TEST(DecoratedNames, BelongToTheirOutermostClassOrFunction) {
    // MSVC names list scopes from the inside out, so ?Save@Inner@Outer@@ belongs to Outer. GNU
    // names go from the outside in, each part after its length: in _ZN13tulLamp1Class6CreateEv the
    // 13 letters after 13 are the owner. Prefixes for thunks, vtables and local variables are
    // passed over first. An empty owner is expected where no class or plain function can be named,
    // as for operator new (_Znwm) or a length that runs past the end (_Z99tooLong).
    const std::pair<const char*, const char*> kNames[] = {
        {"??0rokParam@@QAE@PBDPAHH@Z", "rokParam"},
        {"??1rokModuleClass@@UAE@XZ", "rokModuleClass"},
        {"??4rokObj@@QAEAAV0@ABV0@@Z", "rokObj"},
        {"??_7rokCustomClass@@6B@", "rokCustomClass"},
        {"??_R4tulLamp1Class@@6B@", "tulLamp1Class"},
        {"??_R0?AVrokParam@@@8", "rokParam"},
        {"??_GtulLamp1Class@@UAEPAXI@Z", "tulLamp1Class"},
        {"?GetParam@rokModuleClass@@UAEPAVrokParam@@PAD@Z", "rokModuleClass"},
        {"?TrackedAlloc@@YAPAXIPBDH@Z", "TrackedAlloc"},
        {"?Save@Inner@Outer@@QAEHXZ", "Outer"},
        {"?value@Lamp@Lamp@@2HA", "Lamp"},
        {"?value@Lamp@1@2HA", "Lamp"},  // 1: the second name seen, Lamp
        {"??$max@H@std@@YAHHH@Z", ""},
        {"?helper@?A0x1234@@YAXXZ", ""},
        {"??_C@_05ABCDEFGH@hello?$AA@", ""},
        {"_ZN8rokParamC1EPKcPil", "rokParam"},
        {"_ZNK14rokModuleClass7GetNameEv", "rokModuleClass"},
        {"_ZTV14rokCustomClass", "rokCustomClass"},
        {"_ZTI13tulLamp1Class", "tulLamp1Class"},
        {"_ZThn8_N13tulLamp1Class6CreateEv", "tulLamp1Class"},
        {"_ZTv0_n12_N6rokObjD1Ev", "rokObj"},
        {"_Z12TrackedAllocjPKci", "TrackedAlloc"},
        {"_Z26rokPlatform_FailAllocationi", "rokPlatform_FailAllocation"},
        {"_ZZN14rokModuleClass4SaveEPcE6buffer", "rokModuleClass"},
        {"_ZGVZN6rokObj7GetNameEvE4name", "rokObj"},
        {"_ZNSt6vectorIiSaIiEE9push_backERKi", "std"},
        {"_ZN12_GLOBAL__N_16helperEv", "_GLOBAL__N_1"},
        {"_Znwm", ""},
        {"_Z99tooLong", ""},
        {"CreateObjClass", ""},
    };
    for (const auto& name : kNames) EXPECT_EQ(cppNameOwner(name.first), name.second) << name.first;
}

// ---- no crash on any prefix -------------------------------------------------------------------

// In a build with AddressSanitizer, the bytes past a prefix are marked unreadable, so that
// a read beyond the prefix fails the test without a copy of each prefix.
#if defined(__SANITIZE_ADDRESS__)
#define ROK_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang announces the sanitizer through __has_feature. The question stands in an #if of its own
// because a preprocessor that lacks __has_feature could not parse the call, even behind a
// defined() test in the same condition.
#define ROK_TEST_ASAN 1
#endif
#endif
#if defined(ROK_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

// Marks bytes unreadable, or readable again (a sanitizer build only; nothing elsewhere).
void poison(unsigned char* bytes, std::size_t size, bool unreadable) {
#if defined(ROK_TEST_ASAN)
    if (unreadable) {
        ASAN_POISON_MEMORY_REGION(bytes, size);
    } else {
        ASAN_UNPOISON_MEMORY_REGION(bytes, size);
    }
#else
    (void)bytes, (void)size, (void)unreadable;
#endif
}

// Reads, refuses and checks the image cut at every length (past the first 64 KiB of an image
// over 256 KiB, every `step`th), the longest first, with the bytes past the cut unreadable in a
// sanitizer build. When every cut damages the image (the crafted ones), every host refuses
// every prefix.
void everyPrefixIsSafe(Bytes whole, bool everyCutRefused, std::size_t step = 13) {
    // The two fixed hosts make sure that the PE path through refusal is taken in full on a Linux
    // build too, where the build's own host turns a DLL away for its format.
    const HostBuild hosts[] = {thisHostBuild(), kMingwHost, kMsvcOnlyHost};
    // An image of 300000 bytes, for example, is cut at every length up to 65536 and then at 65549,
    // 65562 and so on. As 13 is odd, the sampled lengths still fall on every alignment.
    const std::size_t everyByteUpTo = whole.size() <= (256u << 10) ? whole.size() : (64u << 10);
    // The decrement happens in the test, so the body sees whole.size() first and 0 last: 3, 2, 1,
    // 0 for three bytes. A plain size >= 0 would never end, as the type is unsigned.
    for (std::size_t size = whole.size() + 1; size-- > 0;) {
        // One more byte is closed off at each length, and this must come before the continue
        // below, or skipped lengths would leave readable gaps. Going from the longest down also
        // suits AddressSanitizer, which can mark only the tail of an eight-byte group unreadable,
        // not a byte in its middle.
        if (size < whole.size()) poison(whole.data() + size, 1, true);
        if (size > everyByteUpTo && (size - everyByteUpTo) % step != 0) continue;
        ImageInfo info = readImage(whole.data(), size);
        for (const HostBuild& host : hosts) {
            std::string line = refusal(info, host);
            EXPECT_EQ(line.find('\n'), std::string::npos);
            // The full length is left out, because the uncut image may well be accepted by one of
            // the hosts.
            if (everyCutRefused && size < whole.size()) {
                EXPECT_NE(line, "") << "a prefix of " << size << " bytes";
            }
        }
        for (const BinaryCheck& check : binaryChecks())
            EXPECT_FALSE(check.run(info).reason.empty());
        // The owner is thrown away: the call is there to run the name decoder over whatever names
        // a cut image yields.
        for (const std::string& name : info.exports) cppNameOwner(name);
        // Stops at the first bad length, so that one fault is not reported thousands of times.
        // HasFailure covers the whole test, so after a failure a later call in the same test also
        // ends after its first length.
        if (::testing::Test::HasFailure()) break;
    }
    // Also reached after the break, so the buffer, which is this function's own copy, is readable
    // again before it is freed.
    poison(whole.data(), whole.size(), false);
}

TEST(EveryPrefix, OfTheCraftedImagesIsReadSafely) {
    fixtures::PeLayout pe;
    // The default layout has neither TLS callbacks nor delayed imports, so both are added to have
    // their tables cut as well.
    pe.tlsCallbacks = 2;
    pe.delayImports = {{"qvObj.dll", {"rokQObj_GetVar"}}};
    everyPrefixIsSafe(fixtures::buildPe(pe), true);
    fixtures::PeLayout wide;
    wide.wide = true;
    wide.machine = kPeMachineAmd64;
    everyPrefixIsSafe(fixtures::buildPe(wide), true);
    everyPrefixIsSafe(fixtures::buildElf(hostElf()), true);
    fixtures::ElfLayout bare = hostElf();
    // Without section headers the reader has to take its other route to the symbols, and that
    // route is cut at each length too.
    bare.sectionHeaders = false;
    everyPrefixIsSafe(fixtures::buildElf(bare), true);
}

TEST(EveryPrefix, OfTheBuiltPluginIsReadSafely) {
    const Bytes whole = fileBytes(ROK_PLUGIN_FILE);
    // Catches a plug-in that could not be opened: fileBytes would return nothing, and the loop
    // would pass after trying length 0 alone.
    ASSERT_GT(whole.size(), 4096u);
    // A cut near the end of a real plug-in may remove only bytes that the reader does not need, so
    // a refusal is not demanded for each prefix.
    everyPrefixIsSafe(whole, false);
}

// Writes the crafted images as the fuzz target's seed corpus, when asked:
//   ROK_SEED_DIR=$PWD/tests/fuzz/corpus/fuzz_image build/default/bin/binary_tests
//     --gtest_also_run_disabled_tests --gtest_filter='*WriteFuzzSeeds*'
TEST(Seeds, DISABLED_WriteFuzzSeeds) {
    const char* folder = std::getenv("ROK_SEED_DIR");
    // Stops before the null pointer is used to build a path. The folder itself must already exist,
    // since the stream does not create one.
    ASSERT_NE(folder, nullptr) << "set ROK_SEED_DIR";
    fixtures::PeLayout pe;
    pe.tlsCallbacks = 1;
    pe.delayImports = {{"qvObj.dll", {"rokQObj_GetVar"}}};
    fixtures::PeLayout wide;
    wide.wide = true;
    wide.machine = kPeMachineAmd64;
    fixtures::ElfLayout elf64;
    fixtures::ElfLayout elf32;
    // The 32-bit seed also carries the text relocation flag, and the next one combines missing
    // section headers with big-endian order, so a few files reach many branches of the reader.
    elf32.wide = false;
    elf32.machine = kElfMachineI386;
    elf32.textRelocationFlag = true;
    fixtures::ElfLayout bare;
    bare.sectionHeaders = false;
    bare.bigEndian = true;
    const std::pair<const char*, Bytes> seeds[] = {
        {"plugin32.dll", fixtures::buildPe(pe)},
        {"plugin64.dll", fixtures::buildPe(wide)},
        {"plugin64.so", fixtures::buildElf(elf64)},
        {"textrel32.so", fixtures::buildElf(elf32)},
        {"bare-big-endian.so", fixtures::buildElf(bare)},
        {"notes.txt", fixtures::textOf("module = lights\n")},
    };
    for (const auto& seed : seeds) {
        // Opening for output empties an existing file, so running this again replaces seeds of the
        // same name and leaves the others in the folder alone.
        std::ofstream file(std::string(folder) + "/" + seed.first, std::ios::binary);
        file.write(reinterpret_cast<const char*>(seed.second.data()),
                   static_cast<std::streamsize>(seed.second.size()));
        // Also fails when the file could not be opened, as the write then sets the stream's error
        // state; the seed's name tells which one it was.
        ASSERT_TRUE(file.good()) << seed.first;
    }
}
