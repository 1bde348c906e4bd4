// refusal.cpp: the host's first look at a plug-in file, in order: is it a library at all,
// is it whole, is it of the host's format, class and machine, is it in an ABI the host
// drives, does it have the factory.
#include "refusal.h"

namespace binary {
namespace {

// The probe carries just the two fields set here. The format has to go with the number because PE
// and ELF number their machines separately.
std::string machineOf(FileKind format, std::uint16_t machine) {
    ImageInfo probe;
    probe.kind = format;
    probe.machine = machine;
    return machineName(probe);
}

// Called for a file of exactly one ABI. None or Mixed would get the _ZN text, so callers rule
// those out first.
const char* abiExample(CppAbi abi) { return abi == CppAbi::Msvc ? "?...@@ names" : "_ZN... names"; }

// " in the MSVC C++ ABI", ...: how a file's ABI reads after its description.
std::string abiPhrase(CppAbi abi) {
    if (abi == CppAbi::None) return "";
    if (abi == CppAbi::Mixed) return " with names of both C++ ABIs";
    return std::string(" in the ") + abiName(abi);
}

// Expects a host that drives at least one ABI; with both flags false it would still answer GNU.
const char* drivenAbis(const HostBuild& host) {
    if (host.drivesMsvc && host.drivesItanium) return "plug-ins of one C++ ABI, MSVC or GNU";
    return host.drivesMsvc ? "MSVC-ABI plug-ins" : "GNU-C++-ABI plug-ins";
}

}  // namespace

HostBuild thisHostBuild() {
    HostBuild host;
    host.is64 = sizeof(void*) == 8;
#if defined(__x86_64__) || defined(_M_X64)
    // Each branch defines all four constants, so the PE and ELF selections below compile on every
    // target.
    const bool x86_64 = true, i386 = false, aarch64 = false, arm = false;
#elif defined(__i386__) || defined(_M_IX86)
    const bool x86_64 = false, i386 = true, aarch64 = false, arm = false;
#elif defined(__aarch64__) || defined(_M_ARM64)
    const bool x86_64 = false, i386 = false, aarch64 = true, arm = false;
#elif defined(__arm__)
    const bool x86_64 = false, i386 = false, aarch64 = false, arm = true;
#else
    const bool x86_64 = false, i386 = false, aarch64 = false, arm = false;
#endif
#if defined(_WIN32)
    host.format = FileKind::Pe;
    // A target that matches none of these gets machine 0, which turns off the machine comparison
    // in refusal and drops the machine's name from describeHost.
    host.machine = i386 ? kPeMachineI386 : x86_64 ? kPeMachineAmd64 : aarch64 ? kPeMachineArm64 : 0;
    host.drivesMsvc = host.drivesItanium = true;
    (void)arm;
#else
    host.format = FileKind::Elf;
    host.machine = i386      ? kElfMachineI386
                   : x86_64  ? kElfMachineX86_64
                   : aarch64 ? kElfMachineAarch64
                   : arm     ? kElfMachineArm
                             : 0;
    host.drivesMsvc = false;
    host.drivesItanium = true;
#endif
    return host;
}

std::string describeHost(const HostBuild& host) {
    std::string words = host.is64 ? "64-bit " : "32-bit ";
    if (host.machine != 0) words += machineOf(host.format, host.machine) + " ";
    words += host.format == FileKind::Pe ? "Windows DLLs" : "ELF shared objects";
    if (host.drivesMsvc && host.drivesItanium) return words + " in the MSVC or GNU C++ ABI";
    return words + (host.drivesMsvc ? " in the MSVC C++ ABI" : " in the GNU C++ ABI");
}

std::string refusal(const ImageInfo& info, const HostBuild& host) {
    // Ends the refusals about format, machine and header. Later ones, where those already match,
    // name just the ABIs or the missing factory.
    const std::string expected = "; this host drives " + describeHost(host);
    if (info.kind != FileKind::Pe && info.kind != FileKind::Elf)
        return "not a library: " + describe(info) + expected;
    const char* format = info.kind == FileKind::Pe ? "PE" : "ELF";
    // Checked before the class, machine and names are compared, since those mean little under a
    // damaged header.
    if (!info.damage.header.empty())
        return std::string("a damaged ") + format + " file (" + info.damage.header + ")" + expected;
    const CppAbi abi = pluginAbi(info);
    // For an x86-64 ELF host, an AArch64 ELF library matches in kind and is64 but not in machine,
    // so it is refused with its description.
    bool sameKind = info.kind == host.format && info.is64 == host.is64 &&
                    (host.machine == 0 || info.machine == host.machine);
    if (!sameKind || !info.library) return describe(info) + abiPhrase(abi) + expected;
    // Refused even by a host that drives both ABIs: a PluginFactory holds a single ABI for all the
    // classes it makes.
    if (abi == CppAbi::Mixed)
        return "exports names of both C++ ABIs (?...@@ and _ZN... names); this host drives " +
               std::string(drivenAbis(host));
    // A file whose ABI is None passes here and is judged by its factory alone.
    if ((abi == CppAbi::Msvc && !host.drivesMsvc) ||
        (abi == CppAbi::Itanium && !host.drivesItanium))
        return std::string("built in the ") + abiName(abi) + " (its exports are " +
               abiExample(abi) + "); this host drives " + drivenAbis(host);
    // A factory that was found is enough, even if the export table has damage; the damage is
    // reported just to explain a missing one.
    if (exportsFactory(info)) return "";
    if (!info.damage.exports.empty())
        return describe(info) + " whose export table is damaged (" + info.damage.exports +
               "); a plug-in exports CreateObjClass";
    std::string decorated = decoratedFactory(info);
    if (!decorated.empty())
        return "exports CreateObjClass only decorated, as " + printable(decorated) +
               "; a plug-in exports it undecorated, declared extern \"C\"";
    return describe(info) + " without CreateObjClass; a plug-in exports its factory " +
           "CreateObjClass undecorated, declared extern \"C\"";
}

}  // namespace binary
