// image.cpp: which kind of file it is, the decorated names' owners and ABI, and the words
// that describe a file. The format readers are in pe_reader.cpp and elf_reader.cpp.
#include "image.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "byte_reader.h"
#include "readers.h"

namespace binary {
namespace {

constexpr std::size_t kTextProbe = 4096;  // bytes looked at to tell a text file

bool startsWith(const unsigned char* data, std::size_t size, const char* magic,
                std::size_t length) {
    return size >= length && std::memcmp(data, magic, length) == 0;
}

bool looksLikeText(const unsigned char* data, std::size_t size) {
    for (std::size_t i = 0; i < size && i < kTextProbe; ++i) {
        unsigned char c = data[i];
        bool control =
            c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 0x1B;
        if (control || c == 0x7F) return false;
    }
    return true;
}

// A kind of file that is no library, known by its magic number; empty for none.
std::string knownKind(const unsigned char* data, std::size_t size) {
    if (startsWith(data, size, "!<arch>\n", 8)) return "an ar archive (a static or import library)";
    if (size >= 4) {
        std::uint32_t magic = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 |
                              std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 24;
        if (magic == 0xFEEDFACEu || magic == 0xFEEDFACFu || magic == 0xCEFAEDFEu ||
            magic == 0xCFFAEDFEu || magic == 0xBEBAFECAu)
            return "a Mach-O file";
    }
    return "";
}

// What a file that is no library looks like, in a few words.
std::string otherKind(const unsigned char* data, std::size_t size) {
    std::string known = knownKind(data, size);
    if (!known.empty()) return known;
    std::string what = "neither a PE nor an ELF file (it starts";
    for (std::size_t i = 0; i < size && i < 4; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, " %02x", data[i]);
        what += byte;
    }
    return what + ")";
}

// A name fragment of an MSVC decorated name, up to its '@'; false at the end of the text.
bool msvcFragment(const std::string& name, std::size_t& at, std::string& fragment) {
    std::size_t end = name.find('@', at);
    if (end == std::string::npos) return false;
    fragment = name.substr(at, end - at);
    at = end + 1;
    return true;
}

// Where the scopes of an MSVC decorated name begin, past its unqualified name (own) or the
// code of a special name (??0 constructor, ??_7 vftable, ??_R0?AV type descriptor, ...);
// false for names this reader does not take apart (templates).
bool msvcScopesStart(const std::string& name, std::size_t& at, std::string& own) {
    if (name.compare(0, 2, "??") != 0) {
        at = 1;
        return name[1] != '$' && msvcFragment(name, at, own);
    }
    if (name.size() < 3 || name[2] == '$') return false;
    if (name.compare(2, 3, "_R0") == 0) {  // a type descriptor: ??_R0?AVname@@@8
        at = 8;
        return name.compare(5, 2, "?A") == 0;
    }
    const bool longCode = name.size() > 3 && (name[3] == '_' || name[3] == 'R');
    at = name[2] != '_' ? 3 : longCode ? 5 : 4;
    return true;
}

// The owner of ?name@scope@...@@ or ??<code>scope@...@@: the outermost scope, or the name
// itself for a free function. Templates and anonymous namespaces are not taken apart.
std::string msvcOwner(const std::string& name) {
    std::size_t at = 0;
    std::string own;
    if (!msvcScopesStart(name, at, own)) return "";
    // Names seen so far, which a digit refers back to: the unqualified name, then the scopes.
    std::vector<std::string> seen;
    if (!own.empty()) seen.push_back(own);
    std::string outermost = own;
    while (at < name.size() && name[at] != '@') {
        std::string fragment;
        if (std::isdigit(static_cast<unsigned char>(name[at]))) {  // a digit alone, no '@'
            std::size_t reference = static_cast<std::size_t>(name[at++] - '0');
            if (reference >= seen.size()) return "";
            fragment = seen[reference];
        } else if (name[at] == '?' || !msvcFragment(name, at, fragment)) {
            return "";  // a template, an anonymous or numbered namespace, or no end
        } else {
            seen.push_back(fragment);
        }
        outermost = fragment;
    }
    return at < name.size() ? outermost : "";
}

// A source name <length><identifier> of an Itanium name at `at`; empty when there is none.
std::string itaniumSourceName(const std::string& name, std::size_t at) {
    std::size_t length = 0, digits = 0;
    while (at + digits < name.size() &&
           std::isdigit(static_cast<unsigned char>(name[at + digits]))) {
        if (++digits > 6) return "";
        length = length * 10 + static_cast<std::size_t>(name[at + digits - 1] - '0');
    }
    if (digits == 0 || length == 0 || at + digits + length > name.size()) return "";
    return name.substr(at + digits, length);
}

// Skips an Itanium call offset (h<number>_ or v<number>_<number>_) at `at`.
bool skipCallOffset(const std::string& name, std::size_t& at) {
    if (at >= name.size() || (name[at] != 'h' && name[at] != 'v')) return false;
    int parts = name[at] == 'h' ? 1 : 2;
    ++at;
    for (int i = 0; i < parts; ++i) {
        std::size_t end = name.find('_', at);
        if (end == std::string::npos) return false;
        at = end + 1;
    }
    return true;
}

// The outermost name of the Itanium encoding or type at `at`.
std::string itaniumOwnerAt(const std::string& name, std::size_t at, int depth) {
    if (depth > 4 || at >= name.size()) return "";
    if (name[at] == 'L') ++at;  // internal linkage
    if (name.compare(at, 2, "St") == 0) return "std";
    if (at < name.size() && name[at] == 'N') {
        ++at;
        while (at < name.size() && std::strchr("rVKRO", name[at]) != nullptr) ++at;
        if (name.compare(at, 2, "St") == 0) return "std";
        return itaniumSourceName(name, at);
    }
    if (at < name.size() && name[at] == 'Z') return itaniumOwnerAt(name, at + 1, depth + 1);
    return itaniumSourceName(name, at);
}

std::string itaniumOwner(const std::string& name) {
    std::size_t at = 2;
    if (name.compare(at, 1, "T") == 0 && name.size() > 3) {
        char special = name[3];
        at = 4;
        if (special == 'c') {  // covariant thunk: two call offsets
            if (!skipCallOffset(name, at) || !skipCallOffset(name, at)) return "";
        } else if (special == 'h' || special == 'v') {
            at = 3;
            if (!skipCallOffset(name, at)) return "";
        } else if (std::strchr("VTISWH", special) == nullptr) {
            return "";
        }
    } else if (name.compare(at, 2, "GV") == 0 || name.compare(at, 2, "GR") == 0) {
        at += 2;
    }
    return itaniumOwnerAt(name, at, 0);
}

}  // namespace

ImageInfo readImage(const unsigned char* data, std::size_t size) {
    ImageInfo info;
    info.fileSize = size;
    ByteReader bytes(data, size);
    if (size == 0) {
        info.kind = FileKind::Empty;
        info.what = "an empty file";
    } else if (startsWith(data, size, "MZ", 2)) {
        detail::readPe(bytes, info);
    } else if (startsWith(data, size,
                          "\x7F"
                          "ELF",
                          4)) {
        detail::readElf(bytes, info);
    } else if (!knownKind(data, size).empty() || !looksLikeText(data, size)) {
        info.kind = FileKind::Other;
        info.what = otherKind(data, size);
    } else {
        info.kind = FileKind::Text;
        info.what = "a text file";
    }
    return info;
}

ImageInfo readImage(const std::string& path) {
    ImageInfo info;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        info.what = "cannot be opened";
        return info;
    }
    file.seekg(0, std::ios::end);
    std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    if (size < 0 || !file) {
        info.what = "cannot be read";
        return info;
    }
    if (static_cast<std::uint64_t>(size) > kMaxImageBytes) {
        info.kind = FileKind::Other;
        info.fileSize = static_cast<std::uint64_t>(size);
        info.what = "a file of " + std::to_string(size) + " bytes, larger than any plug-in";
        return info;
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    if (size > 0 &&
        !file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        info.what = "cannot be read";
        return info;
    }
    return readImage(bytes.data(), bytes.size());
}

// ?...@@ in general; a back-reference can take the place of the closing '@' of the scopes.
bool isMsvcName(const std::string& name) {
    return name.size() > 2 && name[0] == '?' && name.find('@') != std::string::npos;
}

bool isItaniumName(const std::string& name) {
    return name.size() > 2 && name.compare(0, 2, "_Z") == 0;
}

std::string cppNameOwner(const std::string& name) {
    if (isMsvcName(name)) return msvcOwner(name);
    if (isItaniumName(name)) return itaniumOwner(name);
    return "";
}

CppAbi pluginAbi(const ImageInfo& info) {
    bool msvc = false, itanium = false;
    for (const std::string& name : info.exports) {
        msvc = msvc || isMsvcName(name);
        itanium = itanium || isItaniumName(name);
    }
    return msvc && itanium ? CppAbi::Mixed
           : msvc          ? CppAbi::Msvc
           : itanium       ? CppAbi::Itanium
                           : CppAbi::None;
}

bool exportsFactory(const ImageInfo& info) {
    for (const std::string& name : info.exports)
        if (name == "CreateObjClass") return true;
    return false;
}

std::string decoratedFactory(const ImageInfo& info) {
    for (const std::string& name : info.exports)
        if (name != "CreateObjClass" && (isMsvcName(name) || isItaniumName(name)) &&
            cppNameOwner(name) == "CreateObjClass")
            return name;
    return "";
}

std::string printable(const std::string& text) {
    constexpr std::size_t kMaxPrinted = 200;
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < kMaxPrinted; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        out += escaped;
    }
    return text.size() > kMaxPrinted ? out + "..." : out;
}

std::string machineName(const ImageInfo& info) {
    struct Known {
        FileKind kind;
        std::uint16_t machine;
        const char* name;
    };
    static const Known kKnown[] = {
        {FileKind::Pe, kPeMachineI386, "i386"},   {FileKind::Pe, kPeMachineAmd64, "x86-64"},
        {FileKind::Pe, kPeMachineArm64, "ARM64"}, {FileKind::Pe, 0x01C4, "ARMv7"},
        {FileKind::Elf, kElfMachineI386, "i386"}, {FileKind::Elf, kElfMachineX86_64, "x86-64"},
        {FileKind::Elf, kElfMachineArm, "ARM"},   {FileKind::Elf, kElfMachineAarch64, "AArch64"},
        {FileKind::Elf, 243, "RISC-V"},           {FileKind::Elf, 8, "MIPS"},
        {FileKind::Elf, 20, "PowerPC"},           {FileKind::Elf, 21, "PowerPC64"},
    };
    for (const Known& known : kKnown)
        if (known.kind == info.kind && known.machine == info.machine) return known.name;
    char text[32];
    std::snprintf(text, sizeof text, "machine 0x%04X", info.machine);
    return text;
}

std::string describe(const ImageInfo& info) {
    switch (info.kind) {
        case FileKind::Unreadable:
            return "a file that " + info.what;
        case FileKind::Empty:
        case FileKind::Text:
        case FileKind::Other:
            return info.what;
        case FileKind::Pe:
        case FileKind::Elf:
            break;
    }
    const bool pe = info.kind == FileKind::Pe;
    if (!info.damage.header.empty() && info.machine == 0)
        return std::string(pe ? "a damaged PE file" : "a damaged ELF file");
    std::string words = std::string("a ") + (info.is64 ? "64-bit " : "32-bit ") + machineName(info);
    if (pe) return words + (info.library ? " Windows DLL" : " Windows program (EXE)");
    if (info.library) return words + " ELF shared object";
    switch (info.elfType) {
        case 1:
            return words + " ELF object file";
        case 2:
            return words + " ELF executable";
        case 3:
            return words + " ELF executable (PIE)";
        case 4:
            return words + " ELF core dump";
        default:
            return words + " ELF file of type " + std::to_string(info.elfType);
    }
}

const char* abiName(CppAbi abi) {
    switch (abi) {
        case CppAbi::Msvc:
            return "MSVC C++ ABI";
        case CppAbi::Itanium:
            return "GNU C++ ABI";
        case CppAbi::Mixed:
            return "both C++ ABIs";
        case CppAbi::None:
            break;
    }
    return "no C++ ABI";
}

}  // namespace binary
