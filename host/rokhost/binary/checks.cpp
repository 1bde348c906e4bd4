// checks.cpp: the binary.* checks. Windows images are held to what the engine's loader of
// its era and its linker need; ELF files to the same in ELF terms, against this host.
#include "checks.h"

#include <cctype>
#include <cstdio>

#include "refusal.h"

namespace binary {
namespace {

// Judges a plug-in file from the ImageInfo that readImage fills, by a table of checks that
// binaryChecks builds once. Each entry runs through guarded, which turns away unusable files
// before the check's own body looks at them. A body that relies on one of the file's tables tests
// that table's damage note first, then collects the offenders so that one result covers them
// together. The bodies share no state that changes, so they can run singly or in any order.
const char* const kFrameworkOwners[] = {"rokParam",       "rokModuleClass", "rokObjClass",
                                        "rokCustomClass", "rokObj",         "TrackedAlloc",
                                        "TrackedFree"};
// Compared only with the owner taken from a mangled name; a seam exported under its plain C name
// is passed over before this prefix is tried.
const char kSeamPrefix[] = "rokPlatform_";

// The libraries a Windows plug-in may import from: the host's five and the system's own.
const char* const kWindowsLibraries[] = {"qvkernel.dll", "qveffect.dll", "qvmemleak.dll",
                                         "qvobj.dll",    "qvworld.dll",  "kernel32.dll",
                                         "msvcrt.dll"};
// The host's libraries as an ELF plug-in needs them, and the C and C++ runtimes (glibc's
// parts, the GNU C++ library and its unwinder, the dynamic loader), by prefix.
const char* const kElfHostLibraries[] = {"qvKernel.so", "qvEffect.so", "qvMemLeak.so", "qvObj.so",
                                         "qvWorld.so"};
// The dot after ".so" keeps a prefix from matching a longer library name: "libc.so.6" passes and
// "libcrypt.so.1" does not. "ld-linux" has no such ending because the architecture may follow it,
// as in "ld-linux-x86-64.so.2".
const char* const kElfRuntimePrefixes[] = {"libc.so.",     "libm.so.",  "libpthread.so.",
                                           "libdl.so.",    "librt.so.", "libstdc++.so.",
                                           "libgcc_s.so.", "ld-linux"};
// The sanitizer runtimes, which a plug-in of a sanitizer build needs.
const char* const kSanitizerPrefixes[] = {"libasan.so.", "libubsan.so.",  "liblsan.so.",
                                          "libtsan.so.", "libhwasan.so.", "libclang_rt."};

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer) || \
    __has_feature(thread_sanitizer)
#define ROK_BINARY_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A compiler that satisfies both tests defines the macro twice with the same text, which the
// language allows.
#define ROK_BINARY_SANITIZED 1
#endif
#if defined(ROK_BINARY_SANITIZED)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif

// Minor version 1 is what versionText prints as "5.01"; the limit is compared as two numbers,
// never as text.
const Version kMaxVersion = {5, 1};

CheckResult pass(const std::string& reason) { return {CheckOutcome::Pass, reason}; }
CheckResult fail(const std::string& reason) { return {CheckOutcome::Fail, reason}; }
CheckResult skip(const std::string& reason) { return {CheckOutcome::Skip, reason}; }

std::string lower(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char holds for bytes above 0x7F where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool startsWith(const std::string& text, const char* prefix) {
    // A text shorter than the prefix is simply unequal: compare cuts the count to the text's
    // length, and position 0 is valid even for an empty text.
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

std::string versionText(Version version) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%02u", version.major, version.minor);
    return text;
}

// The minor number matters only when the majors are equal. Against 5.1, version 4.10 passes
// although 10 is above 1, and 5.2 does not.
bool atMost(Version version, Version limit) {
    return version.major < limit.major ||
           (version.major == limit.major && version.minor <= limit.minor);
}

std::string hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// "a, b and c"
std::string listed(const std::vector<std::string>& items) {
    // The last item is joined with "and" and the ones between with commas; a single item stands
    // alone because the test for the first comes before the test for the last. No items give an
    // empty text.
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

// Every check fails alike on a file that is no library or whose headers are damaged, with
// the reason; the check's own body sees only files it may look at.
template <CheckResult (*body)(const ImageInfo&)>
CheckResult guarded(const ImageInfo& info) {
    // A kind other than these two has no fields that a body could judge, so the description of the
    // file becomes the reason.
    if (info.kind != FileKind::Pe && info.kind != FileKind::Elf)
        return fail("not a library: " + describe(info));
    // Header damage stops every check, since the later tables are found through the headers.
    // Damage to a single table is left to the body that needs it, so the other checks can still
    // give a result.
    if (!info.damage.header.empty())
        return fail(std::string("a damaged ") + (info.kind == FileKind::Pe ? "PE" : "ELF") +
                    " file: " + info.damage.header);
    return body(info);
}

CheckResult checkMachine(const ImageInfo& info) {
    std::string found = (info.is64 ? "64-bit " : "32-bit ") + machineName(info);
    if (info.kind == FileKind::Pe) {
        found += info.is64 ? " (PE32+, machine " : " (PE32, machine ";
        found += hex(info.machine) + ")";
        // Both fields must agree: a PE32+ file that names the i386 machine fails here, just as a
        // PE32 file for another machine does.
        if (info.machine == kPeMachineI386 && !info.is64) return pass(found);
        return fail(found + "; the engine loads 32-bit i386 DLLs (machine 0x14C) only");
    }
    const HostBuild host = thisHostBuild();
    found += " ELF (e_machine " + std::to_string(info.machine) + ")";
    if (host.format != FileKind::Elf)
        return fail(found + "; this host drives " + describeHost(host));
    // The class must always match. A host machine of 0 accepts any machine number of that class,
    // so only 32 or 64 bits decide then.
    if (info.is64 == host.is64 && (host.machine == 0 || info.machine == host.machine))
        return pass(found + ", as this host");
    return fail(found + "; this host drives " + describeHost(host));
}

// Tests the two version pairs separately and lists each one that is too high, so both can be put
// right at once. Subsystem 6.00 with OS 4.00, for instance, reports only the subsystem fields.
CheckResult checkVersions(const ImageInfo& info) {
    if (info.kind == FileKind::Elf) return skip("ELF has no subsystem or OS version fields");
    const std::string found = "subsystem version " + versionText(info.subsystemVersion) +
                              ", OS version " + versionText(info.osVersion);
    std::vector<std::string> over;
    if (!atMost(info.subsystemVersion, kMaxVersion))
        over.push_back("MajorSubsystemVersion.MinorSubsystemVersion " +
                       versionText(info.subsystemVersion));
    if (!atMost(info.osVersion, kMaxVersion))
        over.push_back("MajorOperatingSystemVersion.MinorOperatingSystemVersion " +
                       versionText(info.osVersion));
    if (over.empty()) return pass(found);
    return fail(listed(over) + " above 5.01: the loaders of the engine's era refuse the image; " +
                "link with /subsystem:windows,5.01 /osversion:5.01 (GNU ld: "
                "--major-subsystem-version 5 --minor-subsystem-version 1 --major-os-version 5 "
                "--minor-os-version 1)");
}

CheckResult checkExports(const ImageInfo& info) {
    // This comes before the search for the factory, because a list that was only partly read could
    // lack CreateObjClass and give a misleading reason.
    if (!info.damage.exports.empty())
        return fail("the exports cannot be read: " + info.damage.exports);
    if (!exportsFactory(info)) {
        // A decorated factory gets its own message, since the function is there and only its
        // linkage is wrong; the other message is for a factory found in neither form.
        std::string decorated = decoratedFactory(info);
        if (!decorated.empty())
            return fail("CreateObjClass is exported only decorated, as " + printable(decorated) +
                        ": declare it extern \"C\"");
        return fail("CreateObjClass is not exported (undecorated)");
    }
    std::size_t framework = 0;
    std::vector<std::string> strays;
    std::string first;
    for (const std::string& name : info.exports) {
        // Names in neither C++ mangling are passed over, so further plain C exports are allowed
        // and appear only in the total of the passing result.
        if (!isMsvcName(name) && !isItaniumName(name)) continue;
        std::string owner = cppNameOwner(name);
        // A mangled name whose owner comes back empty matches neither test and is counted as a
        // stray.
        if (isFrameworkOwner(owner) || startsWith(owner, kSeamPrefix)) {
            ++framework;
            continue;
        }
        // Must run before the push below: the empty list is what marks the first stray. The
        // message gives that one name and the number of strays, which keeps it short for a library
        // that exports everything.
        if (strays.empty())
            first = printable(name) + (owner.empty() ? "" : " (of " + printable(owner) + ")");
        strays.push_back(name);
    }
    if (!strays.empty())
        return fail(std::to_string(strays.size()) +
                    " exported C++ name(s) outside the framework classes, the first " + first +
                    ": only rokParam, rokModuleClass, rokObjClass, rokCustomClass, rokObj, "
                    "TrackedAlloc and TrackedFree are exported; build with hidden visibility");
    return pass("CreateObjClass undecorated and " + std::to_string(framework) +
                " C++ name(s) of the framework, " + std::to_string(info.exports.size()) +
                " export(s) in all");
}

bool allowedWindowsLibrary(const std::string& name) {
    // Windows treats library names without regard to case, so the name is folded to match the
    // lower-case table: "KERNEL32.dll" and "kernel32.dll" are the same import.
    const std::string folded = lower(name);
    for (const char* allowed : kWindowsLibraries)
        if (folded == allowed) return true;
    return false;
}

// What to do about a library that a Windows plug-in must not import from.
const char* windowsHint(const std::string& name) {
    // Expects a name that allowedWindowsLibrary has already refused. That matters for the "msvcr"
    // prefix below, which would match msvcrt.dll too; only relatives such as msvcrtd.dll or
    // msvcr120.dll get this far. The returned texts are literals, so the caller need not keep or
    // free them.
    const std::string folded = lower(name);
    if (startsWith(folded, "libstdc++") || startsWith(folded, "libgcc") ||
        startsWith(folded, "libwinpthread"))
        return "link the GNU runtimes statically (-static)";
    if (startsWith(folded, "msvcp") || startsWith(folded, "vcruntime") ||
        startsWith(folded, "ucrtbase") || startsWith(folded, "api-ms-win-crt") ||
        startsWith(folded, "msvcr") || startsWith(folded, "libc++"))
        return "a compiler's runtime, or a debug one, which a player's machine lacks; the C "
               "runtime is msvcrt.dll";
    return "a library the engine does not provide";
}

CheckResult checkWindowsImports(const ImageInfo& info) {
    if (!info.damage.imports.empty())
        return fail("the imports cannot be read: " + info.damage.imports);
    std::vector<std::string> libraries, strays;
    std::string hint;
    for (const ImportedLibrary& library : info.imports) {
        // Delay-loaded libraries are held to the same list as the others; the mark only tells the
        // reader which table the name came from.
        std::string name = printable(library.name) + (library.delayed ? " (delay-loaded)" : "");
        libraries.push_back(name);
        if (allowedWindowsLibrary(library.name)) continue;
        // One imported symbol helps to find the code that drags the library in. A library without
        // listed symbols must be tested for first, as front on an empty vector is undefined.
        std::string example =
            library.symbols.empty() ? "" : " (" + printable(library.symbols.front()) + ")";
        strays.push_back(name + example);
        // Only the first stray picks the hint. With libstdc++-6.dll followed by msvcp140.dll the
        // message names both libraries but advises only on static linking.
        if (hint.empty()) hint = windowsHint(library.name);
    }
    if (!strays.empty())
        return fail("imports from " + listed(strays) + ": " + hint +
                    "; a plug-in imports only from qvKernel.dll, qvEffect.dll, qvMemLeak.dll, "
                    "qvObj.dll, qvWorld.dll, kernel32.dll and msvcrt.dll");
    if (libraries.empty()) return pass("imports nothing");
    return pass("imports from " + listed(libraries));
}

bool allowedElfLibrary(const std::string& name) {
    // ELF names are compared exactly, case included, unlike those of Windows: "qvkernel.so" is not
    // the host's "qvKernel.so".
    for (const char* host : kElfHostLibraries)
        if (name == host) return true;
    for (const char* prefix : kElfRuntimePrefixes)
        if (startsWith(name, prefix)) return true;
    // Depends on how this host was built, not on the plug-in: the same plug-in file can pass in a
    // sanitizer build of the host and fail in an ordinary one.
    if (kSanitizerBuild)
        for (const char* prefix : kSanitizerPrefixes)
            if (startsWith(name, prefix)) return true;
    return false;
}

CheckResult checkElfImports(const ImageInfo& info) {
    if (!info.damage.imports.empty())
        return fail("the dynamic section cannot be read: " + info.damage.imports);
    std::vector<std::string> strays;
    for (const std::string& name : info.needed)
        if (!allowedElfLibrary(name)) strays.push_back(printable(name));
    if (!strays.empty())
        return fail("needs " + listed(strays) +
                    (kSanitizerBuild ? "" : " (a sanitizer runtime only in a sanitizer build)") +
                    "; a plug-in needs only the host libraries qvKernel.so ... qvWorld.so and "
                    "the C and C++ runtimes");
    if (info.needed.empty()) return pass("needs no library");
    std::vector<std::string> names;
    for (const std::string& name : info.needed) names.push_back(printable(name));
    return pass("needs " + listed(names));
}

CheckResult checkImports(const ImageInfo& info) {
    return info.kind == FileKind::Pe ? checkWindowsImports(info) : checkElfImports(info);
}

// Only callbacks make the check fail. A TLS directory without them passes, and the reason says
// that it is there.
CheckResult checkTls(const ImageInfo& info) {
    if (info.kind == FileKind::Elf) return skip("ELF has no TLS callbacks");
    if (!info.damage.tls.empty())
        return fail("the TLS directory cannot be read: " + info.damage.tls);
    if (!info.tlsCallbacks.empty()) {
        std::vector<std::string> addresses;
        for (std::uint64_t callback : info.tlsCallbacks) addresses.push_back(hex(callback));
        return fail(std::to_string(info.tlsCallbacks.size()) + " TLS callback(s) at " +
                    listed(addresses) +
                    " (AddressOfCallBacks of the TLS directory): Windows XP runs no TLS "
                    "callbacks and sets up no static TLS for a DLL that LoadLibrary loads");
    }
    return pass(info.hasTlsDirectory ? "a TLS directory without callbacks" : "no TLS directory");
}

CheckResult checkRelocations(const ImageInfo& info) {
    if (info.kind == FileKind::Elf) {
        // For ELF the text relocation flag comes from the dynamic section, whose damage is
        // recorded under imports; without this test a flag that was never read would look like a
        // clean result.
        if (!info.damage.imports.empty())
            return fail("the dynamic section cannot be read: " + info.damage.imports);
        if (info.textRelocations)
            return fail(
                "text relocations (DT_TEXTREL or DF_TEXTREL in DT_FLAGS): the loader "
                "must write into the code; build every object with -fPIC");
        return pass("no text relocations");
    }
    if (!info.damage.relocations.empty())
        return fail("the base relocations cannot be read: " + info.damage.relocations);
    // Asked only after the damage test, so that a table which is present but unreadable is not
    // reported as absent.
    if (!info.hasRelocations)
        return fail(
            "no base relocations (an empty base relocation directory, or "
            "IMAGE_FILE_RELOCS_STRIPPED): the DLL loads only at its preferred base "
            "address, which another module may hold");
    return pass("a base relocation table");
}

}  // namespace

bool isFrameworkOwner(const std::string& owner) {
    for (const char* name : kFrameworkOwners)
        if (owner == name) return true;
    return false;
}

const std::vector<BinaryCheck>& binaryChecks() {
    // Built on the first call and never changed afterwards, so references to the table and
    // pointers to its entries stay valid until the program ends. Each guarded instance is an
    // ordinary function, which is what lets it stand in the run field.
    static const std::vector<BinaryCheck> checks = {
        {"binary.machine",
         "the machine the engine runs: 32-bit i386 PE (ELF: this host's class and machine)",
         guarded<checkMachine>},
        {"binary.versions",
         "subsystem and OS version fields at most 5.01, so that older loaders accept the image",
         guarded<checkVersions>},
        {"binary.exports",
         "CreateObjClass exported undecorated; every exported C++ name is the framework's",
         guarded<checkExports>},
        {"binary.imports",
         "imports only from the five host libraries, kernel32.dll and msvcrt.dll (ELF: needs "
         "only the host libraries and the C and C++ runtimes)",
         guarded<checkImports>},
        {"binary.tls", "no TLS callbacks, which older loaders do not run for a loaded DLL",
         guarded<checkTls>},
        {"binary.relocations",
         "base relocations present, so that the DLL loads at any address (ELF: no text "
         "relocations)",
         guarded<checkRelocations>},
    };
    return checks;
}

// The name must match exactly and in full; an unknown or empty one gives null, which the caller
// has to test before it runs the check. The pointer refers into the static table and must not be
// freed.
const BinaryCheck* findBinaryCheck(const std::string& name) {
    for (const BinaryCheck& check : binaryChecks())
        if (name == check.name) return &check;
    return nullptr;
}

// Reads the file afresh on every call, so a caller that wants several checks on one file saves
// work by reading the image once and calling run itself.
CheckResult runBinaryCheck(const BinaryCheck& check, const std::string& path) {
    return check.run(readImage(path));
}

const char* outcomeName(CheckOutcome outcome) {
    return outcome == CheckOutcome::Pass ? "PASS" : outcome == CheckOutcome::Fail ? "FAIL" : "SKIP";
}

}  // namespace binary
