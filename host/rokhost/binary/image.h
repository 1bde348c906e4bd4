// image.h: what a plug-in file is, read from its bytes without loading it: a PE image (DLL
// or EXE), an ELF file, or no library at all, with the tables a host and the binary checks
// look at. The reader checks every offset against the file's end: a cut-short or hostile
// file gives a damaged ImageInfo, never a read outside the bytes. ImageInfo owns copies of
// everything it names; nothing here loads or runs the file.
#ifndef ROK_BINARY_IMAGE_H
#define ROK_BINARY_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace binary {

enum class FileKind {
    Unreadable,  // no such file, or it cannot be read
    Empty,
    Text,
    Other,  // neither PE nor ELF, nor text: `what` says what it looks like
    Pe,
    Elf,
};

// The C++ ABI of a plug-in, from its exported names.
enum class CppAbi {
    None,     // no C++ name exported
    Msvc,     // ?Name@Class@@... names
    Itanium,  // _Z... names (GCC, Clang outside MSVC's target, mingw)
    Mixed,    // names of both
};

// Machine numbers of the headers (IMAGE_FILE_MACHINE_* and EM_*) the host builds know.
constexpr std::uint16_t kPeMachineI386 = 0x014C;
constexpr std::uint16_t kPeMachineAmd64 = 0x8664;
constexpr std::uint16_t kPeMachineArm64 = 0xAA64;
constexpr std::uint16_t kElfMachineI386 = 3;
constexpr std::uint16_t kElfMachineX86_64 = 62;
constexpr std::uint16_t kElfMachineArm = 40;
constexpr std::uint16_t kElfMachineAarch64 = 183;

struct Version {
    std::uint16_t major = 0, minor = 0;
};

struct ImportedLibrary {
    std::string name;                  // as the import table spells it
    std::vector<std::string> symbols;  // by name; "#N" for an import by ordinal N
    bool delayed = false;              // from the delay-load table
};

// Where a table could not be read whole: what is wrong, in a few words; empty when sound.
struct Damage {
    std::string header;       // the file's headers (nothing else can be trusted then)
    std::string exports;      // PE export directory; ELF dynamic symbol table
    std::string imports;      // PE import and delay-import tables; ELF dynamic section
    std::string tls;          // PE TLS directory and its callback list
    std::string relocations;  // PE base relocations
};

struct ImageInfo {
    FileKind kind = FileKind::Unreadable;
    std::string what;  // Unreadable, Text, Other: a few words on what was found
    std::uint64_t fileSize = 0;
    Damage damage;

    bool is64 = false;
    std::uint16_t machine = 0;  // IMAGE_FILE_MACHINE_* or EM_*
    bool library = false;       // a DLL, or an ELF shared object (not an executable)

    // Exported names: the PE export table, or the ELF dynamic symbols that are defined,
    // global or weak, and of default (or protected) visibility.
    std::vector<std::string> exports;

    // PE only.
    std::uint16_t subsystem = 0;  // IMAGE_SUBSYSTEM_*: 2 Windows GUI, 3 console
    Version subsystemVersion, osVersion;
    std::vector<ImportedLibrary> imports;
    bool hasTlsDirectory = false;
    std::vector<std::uint64_t> tlsCallbacks;  // their addresses, as the image holds them
    bool hasRelocations = false;              // a base relocation table with a block

    // ELF only.
    std::uint16_t elfType = 0;        // ET_*: 1 object file, 2 executable, 3 shared, 4 core
    bool pie = false;                 // a position-independent executable (DF_1_PIE)
    std::vector<std::string> needed;  // DT_NEEDED libraries
    bool textRelocations = false;     // DT_TEXTREL, or DF_TEXTREL in DT_FLAGS
};

// Reads the file at path; at most kMaxImageBytes of it (a larger file is Other).
ImageInfo readImage(const std::string& path);
// Reads an image from bytes in memory, which need not stay alive afterwards.
ImageInfo readImage(const unsigned char* data, std::size_t size);
constexpr std::uint64_t kMaxImageBytes = 512ull << 20;

// Whether a name is a decorated C++ name of either ABI.
bool isMsvcName(const std::string& name);
bool isItaniumName(const std::string& name);
// The outermost class, namespace or free function a decorated C++ name belongs to
// ("rokParam" for ??0rokParam@@QAE@PBDPAHH@Z and _ZN8rokParamC1EPKcPil, "TrackedAlloc" for
// _Z12TrackedAllocjPKci); empty when the name is not one this reader can take apart.
std::string cppNameOwner(const std::string& name);

CppAbi pluginAbi(const ImageInfo& info);
// Whether CreateObjClass is exported under its plain name (C linkage).
bool exportsFactory(const ImageInfo& info);
// An export that is CreateObjClass decorated (declared without extern "C"), or empty.
std::string decoratedFactory(const ImageInfo& info);

// A name from the file as it may be printed in one line: bytes outside printable ASCII as
// \xNN, and at most 200 characters of it.
std::string printable(const std::string& text);

// "i386", "x86-64", ...; "machine 0x1234" for others.
std::string machineName(const ImageInfo& info);
// A few words for the file: "a 32-bit i386 Windows DLL", "a 64-bit x86-64 ELF shared
// object", "an empty file", "a text file", ...
std::string describe(const ImageInfo& info);
const char* abiName(CppAbi abi);  // "MSVC C++ ABI", "GNU C++ ABI", ...

}  // namespace binary

#endif  // ROK_BINARY_IMAGE_H
