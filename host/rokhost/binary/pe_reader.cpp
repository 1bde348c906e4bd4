// pe_reader.cpp: a PE image's headers, export names, imported libraries and names (direct
// and delay-loaded), TLS callbacks and base relocations. Addresses inside the image (RVAs)
// are turned into file offsets through the section table, and a table is read only where
// every byte of it lies in a section's raw data within the file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "readers.h"

namespace binary {
namespace detail {
namespace {

constexpr std::uint16_t kOptionalMagic32 = 0x10B, kOptionalMagic64 = 0x20B;
constexpr std::uint16_t kFileRelocsStripped = 0x0001, kFileDll = 0x2000;
// Indexes into the data directory array of the optional header. The values are fixed by the PE
// format, so they can't be renumbered.
enum Directory { kExport = 0, kImport = 1, kBaseReloc = 5, kTls = 9, kDelayImport = 13 };
// Sizes the directories array in PeImage, so readOptionalHeader must clamp the file's own count to
// it before it stores an entry.
constexpr std::uint32_t kMaxDirectories = 16;
constexpr std::size_t kSectionHeaderSize = 40, kImportDescriptorSize = 20,
                      kDelayDescriptorSize = 32;
constexpr std::uint16_t kMaxSections = 1024;  // far above any linker's output; bounds each lookup

// Formats numbers for the damage messages. The longest result is "0x", 16 digits and the
// terminator, 19 bytes in all, which fits the buffer.
std::string hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// One section's place in memory (address, virtualSize) and in the file (rawOffset, rawSize),
// copied unchecked from its header; offsetOf does the checking at each lookup.
struct Section {
    std::uint32_t address, virtualSize, rawSize, rawOffset;
};

// Where the image says a table lies. The zero default stands for an absent table: the table
// readers return without damage when either field is zero.
struct DataDirectory {
    std::uint32_t address = 0, size = 0;
};

// The parsed headers plus the lookups by RVA that the table readers share. readHeaders fills the
// public fields; until then offsetOf has no header size or sections to map with. It keeps a
// reference to the ByteReader, which must outlive it.
class PeImage {
public:
    explicit PeImage(const ByteReader& bytes) : bytes_(bytes) {}

    const ByteReader& bytes() const { return bytes_; }
    // Set for the 64-bit format. It decides the width of lookup table entries, TLS addresses and
    // the image base, so it must be set before word() is used.
    bool wide = false;
    std::uint64_t imageBase = 0;
    std::uint32_t headerSize = 0;
    std::vector<Section> sections;
    DataDirectory directories[kMaxDirectories];

    // The file offset of `length` bytes at rva, all of them inside the file; false otherwise.
    bool offsetOf(std::uint64_t rva, std::uint64_t length, std::uint64_t& offset) const {
        // The headers are mapped at the image base unchanged, so an RVA within them is also its
        // file offset.
        if (rva + length <= headerSize && bytes_.has(rva, length)) {
            offset = rva;
            return true;
        }
        // The first section whose range holds all the bytes decides the result; if its raw data is
        // not in the file, later sections are not tried. A section at address 0x1000 with
        // virtualSize 0x1A0, rawSize 0x200 and rawOffset 0x400 maps RVA 0x1010 to offset 0x410.
        for (const Section& section : sections) {
            if (rva < section.address) continue;
            std::uint64_t inside = rva - section.address;
            // The usable length is the smaller of the raw and virtual sizes, or the raw size when
            // the virtual size is zero. Memory past the raw data is zero-filled by the loader and
            // has no bytes in the file; raw bytes past the virtual size are file padding.
            std::uint64_t room = section.rawSize < section.virtualSize || section.virtualSize == 0
                                     ? section.rawSize
                                     : section.virtualSize;
            // Comparing length with what is left, once inside is known to be below room, avoids a
            // sum that could wrap for a huge length.
            if (inside >= room || length > room - inside) continue;
            offset = section.rawOffset + inside;
            return bytes_.has(offset, length);
        }
        return false;
    }
    // Only the first byte is mapped through the sections, because the length is unknown until the
    // text is read; kMaxNameLength limits the reading.
    bool text(std::uint64_t rva, std::string& out) const {
        std::uint64_t offset = 0;
        return offsetOf(rva, 1, offset) && bytes_.text(offset, out, kMaxNameLength);
    }
    // Counts a name against the bytes all names may take; false past them.
    bool spend(const std::string& name) const {
        // The allowance is one for the whole image: export names use it first, then imported
        // symbol names. Without it, many table entries pointing at the same long string could make
        // a small file fill memory with copies.
        if (name.size() > nameBytesLeft_) return false;
        nameBytesLeft_ -= name.size();
        return true;
    }
    // Reads a pointer-sized value: 8 bytes in a 64-bit image, 4 otherwise, widened to 64 bits
    // either way.
    bool word(std::uint64_t rva, std::uint64_t& out) const {
        std::uint64_t offset = 0;
        return offsetOf(rva, wide ? 8 : 4, offset) && bytes_.word(offset, wide, out);
    }
    bool u32(std::uint64_t rva, std::uint32_t& out) const {
        std::uint64_t offset = 0;
        return offsetOf(rva, 4, offset) && bytes_.u32(offset, out);
    }
    // An address the image holds (a VA) as an RVA; false below the image base.
    bool rvaOf(std::uint64_t address, std::uint64_t& rva) const {
        // Checked before the subtraction, which would otherwise wrap to a huge RVA.
        if (address < imageBase) return false;
        rva = address - imageBase;
        return true;
    }

private:
    const ByteReader& bytes_;
    // Mutable so that the table readers can draw on it through a const PeImage.
    mutable std::size_t nameBytesLeft_ = kMaxNameBytes;
};

// Where the headers lie, as the COFF header gives them.
struct HeaderLayout {
    std::uint64_t optional = 0;  // the optional header's offset
    std::uint16_t optionalSize = 0, sectionCount = 0, characteristics = 0;
};

// The MS-DOS header, the PE signature and the COFF header; false with damage, or with the
// file taken for another kind when its signature is not PE's.
bool readFileHeader(const ByteReader& bytes, ImageInfo& info, HeaderLayout& layout) {
    // Offset 0x3C of the MS-DOS header holds the file offset of the PE signature.
    std::uint32_t peOffset = 0, signature = 0;
    if (!bytes.u32(0x3C, peOffset)) {
        info.damage.header = "cut short within the MS-DOS header";
        return false;
    }
    if (!bytes.u32(peOffset, signature)) {
        info.damage.header = "cut short before the PE header at " + hex(peOffset);
        return false;
    }
    // The signature is "PE" and two zero bytes, read as a little-endian number. The older formats
    // have a signature of two letters only, so just the low 16 bits are compared for them: 0x454E
    // is "NE".
    if (signature != 0x00004550u) {  // a whole header of another kind: no PE image at all
        const std::uint16_t word = signature & 0xFFFF;
        info.kind = FileKind::Other;
        info.what = word == 0x454E                     ? "a 16-bit Windows program or DLL (NE)"
                    : word == 0x454C || word == 0x584C ? "an OS/2 or VxD file (LE/LX)"
                                                       : "an MS-DOS program";
        info.what += ", not a PE image";
        return false;
    }
    // Widened to 64 bits first, so that an offset near 4 GB taken from the file does not wrap
    // round to the start.
    const std::uint64_t coff = std::uint64_t(peOffset) + 4;
    layout.optional = coff + 20;
    // The machine is stored before the later headers are checked, so describe() can still name it
    // when one of those is damaged.
    if (!bytes.u16(coff, info.machine) || !bytes.u16(coff + 2, layout.sectionCount) ||
        !bytes.u16(coff + 16, layout.optionalSize) ||
        !bytes.u16(coff + 18, layout.characteristics)) {
        info.damage.header = "cut short within the COFF header";
        return false;
    }
    info.library = (layout.characteristics & kFileDll) != 0;
    return true;
}

// The optional header's fields and data directories; false with damage.
bool readOptionalHeader(PeImage& image, ImageInfo& info, const HeaderLayout& layout) {
    const ByteReader& bytes = image.bytes();
    // The end comes from the size the COFF header states, not from the file's length; the section
    // table starts there too.
    const std::uint64_t optional = layout.optional, end = optional + layout.optionalSize;
    std::uint16_t magic = 0;
    if (!bytes.u16(optional, magic)) {
        info.damage.header = "cut short before the optional header";
        return false;
    }
    if (magic != kOptionalMagic32 && magic != kOptionalMagic64) {
        info.damage.header = "unknown optional header magic " + hex(magic);
        return false;
    }
    // The 64-bit layout drops one 4-byte field before the image base and widens the base to 8
    // bytes, so the base moves from 28 to 24 and both layouts agree again from offset 32. The four
    // stack and heap sizes, 8 bytes each instead of 4, then move the directory count from 92 to
    // 108.
    image.wide = info.is64 = magic == kOptionalMagic64;
    const std::uint64_t countAt = optional + (image.wide ? 108 : 92);
    std::uint32_t directoryCount = 0;
    bool read = bytes.word(optional + (image.wide ? 24 : 28), image.wide, image.imageBase) &&
                bytes.u16(optional + 40, info.osVersion.major) &&
                bytes.u16(optional + 42, info.osVersion.minor) &&
                bytes.u16(optional + 48, info.subsystemVersion.major) &&
                bytes.u16(optional + 50, info.subsystemVersion.minor) &&
                bytes.u32(optional + 60, image.headerSize) &&
                bytes.u16(optional + 68, info.subsystem) && bytes.u32(countAt, directoryCount);
    if (!read || countAt + 4 > end) {
        info.damage.header = "cut short within the optional header";
        return false;
    }
    // Directories past the optional header's stated size are absent, as for the loader.
    const std::uint64_t directories = std::min<std::uint64_t>(
        std::min<std::uint64_t>(directoryCount, (end - (countAt + 4)) / 8), kMaxDirectories);
    // A 32-bit optional header of 224 bytes has its count at 92, so (224 - 96) / 8 leaves room for
    // 16 directories. Entries not reached here keep their zeros and count as absent.
    for (std::uint64_t i = 0; i < directories; ++i) {
        DataDirectory& directory = image.directories[i];
        if (!bytes.u32(countAt + 4 + 8 * i, directory.address) ||
            !bytes.u32(countAt + 8 + 8 * i, directory.size)) {
            info.damage.header = "cut short within the data directories";
            return false;
        }
    }
    // With this flag set the image has no relocations to apply, whatever the directory entry says,
    // so readRelocations must find it absent.
    if (layout.characteristics & kFileRelocsStripped)
        image.directories[kBaseReloc] = DataDirectory{};
    return true;
}

// The name of the section header at `at`, up to 8 characters.
std::string sectionName(const ByteReader& bytes, std::uint64_t at) {
    // A section name of the full 8 characters has no terminating zero, so the loop stops at
    // either.
    std::string name;
    for (std::uint64_t c = 0; c < 8; ++c) {
        std::uint8_t letter = 0;
        if (!bytes.u8(at + c, letter) || letter == 0) break;
        name.push_back(static_cast<char>(letter));
    }
    return name;
}

// The section table; false with damage when it is not in the file. A section whose raw data
// the file does not hold damages the image (the loader refuses it), but the tables that do
// lie in the file are read all the same.
bool readSections(PeImage& image, ImageInfo& info, const HeaderLayout& layout) {
    const ByteReader& bytes = image.bytes();
    const std::uint64_t table = layout.optional + layout.optionalSize;
    if (layout.sectionCount > kMaxSections) {
        info.damage.header =
            std::to_string(layout.sectionCount) + " sections, more than an image has";
        return false;
    }
    // Checks the whole table at once, which is why the results of the field reads in the loop are
    // not tested. The multiplication is done in 64 bits.
    if (!bytes.has(table, std::uint64_t(layout.sectionCount) * kSectionHeaderSize)) {
        info.damage.header = "cut short within the section table";
        return false;
    }
    for (std::uint16_t i = 0; i < layout.sectionCount; ++i) {
        Section section{};
        const std::uint64_t at = table + std::uint64_t(i) * kSectionHeaderSize;
        bytes.u32(at + 8, section.virtualSize);
        bytes.u32(at + 12, section.address);
        bytes.u32(at + 16, section.rawSize);
        bytes.u32(at + 20, section.rawOffset);
        image.sections.push_back(section);
        // The section is kept and the loop goes on; only the first such section is reported. The
        // header damage is then set although readHeaders returns true.
        if (!bytes.has(section.rawOffset, section.rawSize) && info.damage.header.empty())
            info.damage.header = "section " + std::to_string(i + 1) + " (" +
                                 printable(sectionName(bytes, at)) +
                                 ") runs past the end of the file";
    }
    return true;
}

// The headers: false, with info.damage.header, when they cannot be read whole.
bool readHeaders(PeImage& image, ImageInfo& info) {
    HeaderLayout layout;
    // The order matters: the optional header is located by the COFF header, and the section table
    // by the optional header's size. Each step runs only if the one before it succeeded.
    return readFileHeader(image.bytes(), info, layout) && readOptionalHeader(image, info, layout) &&
           readSections(image, info, layout);
}

// Collects names only, through the name pointer table; a function exported by ordinal alone has no
// entry there and is not listed. On damage, the names read so far stay in info.exports.
void readExports(const PeImage& image, ImageInfo& info) {
    const DataDirectory& directory = image.directories[kExport];
    if (directory.address == 0 || directory.size == 0) return;
    std::uint32_t nameCount = 0, names = 0;
    if (!image.u32(directory.address + 24, nameCount) ||
        !image.u32(directory.address + 32, names)) {
        info.damage.exports =
            "the export directory at RVA " + hex(directory.address) + " lies outside the file";
        return;
    }
    std::uint64_t offset = 0;
    // The count is limited first, then the whole array of 4-byte name RVAs must map in one piece,
    // so a false count is refused before the loop starts.
    if (nameCount > kMaxNames || !image.offsetOf(names, std::uint64_t(nameCount) * 4, offset)) {
        info.damage.exports = "the export name table (" + std::to_string(nameCount) +
                              " names at RVA " + hex(names) + ") lies outside the file";
        return;
    }
    for (std::uint32_t i = 0; i < nameCount; ++i) {
        std::uint32_t nameRva = 0;
        std::string name;
        if (!image.u32(names + 4ull * i, nameRva) || !image.text(nameRva, name)) {
            info.damage.exports = "export name " + std::to_string(i + 1) + " at RVA " +
                                  hex(nameRva) + " lies outside the file";
            return;
        }
        if (!image.spend(name)) {
            info.damage.exports = "more export names than a plug-in could have";
            return;
        }
        info.exports.push_back(name);
    }
}

// The names of one library's lookup table at rva: hint/name entries, or ordinals.
bool readThunks(const PeImage& image, std::uint64_t rva, ImportedLibrary& library,
                std::size_t& budget, std::string& damage) {
    // Entries are as wide as a pointer, and the top bit marks an import by ordinal. In a 32-bit
    // image the entry 0x80000010 gives "#16", while 0x00002050 points to a hint/name entry whose
    // text starts at 0x2052.
    const std::uint64_t step = image.wide ? 8 : 4;
    const std::uint64_t ordinalFlag = image.wide ? (1ull << 63) : (1ull << 31);
    for (std::uint64_t at = rva;; at += step) {
        std::uint64_t entry = 0;
        if (!image.word(at, entry)) {
            damage = "the lookup table of " + printable(library.name) + " runs outside the file";
            return false;
        }
        if (entry == 0) return true;
        // Tested after the terminator, so a table that uses up the budget exactly is still
        // accepted. Ordinals count as well as names.
        if (budget == 0) {
            damage = "more imported names than a plug-in could have";
            return false;
        }
        --budget;
        if (entry & ordinalFlag) {
            library.symbols.push_back("#" + std::to_string(entry & 0xFFFF));
            continue;
        }
        std::string name;
        // The low 31 bits are the entry's RVA; the 2 bytes skipped are the hint, an index that
        // precedes the name.
        if (!image.text((entry & 0x7FFFFFFFu) + 2, name)) {
            damage = "an imported name of " + printable(library.name) + " lies outside the file";
            return false;
        }
        if (!image.spend(name)) {
            damage = "more imported names than a plug-in could have";
            return false;
        }
        library.symbols.push_back(name);
    }
}

// The import directory: one descriptor a library, ended by a zero one.
void readDirectImports(const PeImage& image, ImageInfo& info, std::size_t& budget) {
    const DataDirectory& directory = image.directories[kImport];
    if (directory.address == 0 || directory.size == 0) return;
    for (std::uint64_t i = 0;; ++i) {
        const std::uint64_t at = directory.address + i * kImportDescriptorSize;
        std::uint32_t lookup = 0, name = 0, addresses = 0;
        if (!image.u32(at, lookup) || !image.u32(at + 12, name) || !image.u32(at + 16, addresses)) {
            info.damage.imports = "the import directory runs outside the file";
            return;
        }
        // The terminator is recognised by these three fields alone, and it is tested before the
        // library limit, so exactly kMaxLibraries libraries still pass.
        if (lookup == 0 && name == 0 && addresses == 0) return;
        ImportedLibrary library;
        if (i == kMaxLibraries || !image.text(name, library.name)) {
            info.damage.imports =
                "the name of imported library " + std::to_string(i + 1) + " lies outside the file";
            return;
        }
        // Some linkers leave the lookup table out. The address table then serves, since in the
        // file it holds the same entries until the loader overwrites them. A library whose table
        // is damaged is not added to info.imports.
        if (!readThunks(image, lookup != 0 ? lookup : addresses, library, budget,
                        info.damage.imports))
            return;
        info.imports.push_back(library);
    }
}

// The delay-import directory: one descriptor a library, ended by one without a name.
void readDelayedImports(const PeImage& image, ImageInfo& info, std::size_t& budget) {
    const DataDirectory& directory = image.directories[kDelayImport];
    if (directory.address == 0 || directory.size == 0) return;
    for (std::uint64_t i = 0;; ++i) {
        const std::uint64_t at = directory.address + i * kDelayDescriptorSize;
        std::uint32_t attributes = 0, name = 0, lookup = 0;
        if (!image.u32(at, attributes) || !image.u32(at + 4, name) || !image.u32(at + 16, lookup)) {
            info.damage.imports = "the delay-import directory runs outside the file";
            return;
        }
        if (name == 0) return;
        // Version 1 descriptors hold addresses, version 2 (attribute bit 0) image offsets.
        std::uint64_t nameRva = name, lookupRva = lookup;
        const bool addresses = (attributes & 1) == 0;
        // Both addresses must lie at or above the image base to be converted; for version 2
        // descriptors the values are used as they are.
        const bool located =
            !addresses || (image.rvaOf(name, nameRva) && image.rvaOf(lookup, lookupRva));
        ImportedLibrary library;
        library.delayed = true;
        if (i == kMaxLibraries || !located || !image.text(nameRva, library.name)) {
            info.damage.imports = "the name of delay-loaded library " + std::to_string(i + 1) +
                                  " lies outside the file";
            return;
        }
        if (!readThunks(image, lookupRva, library, budget, info.damage.imports)) return;
        info.imports.push_back(library);
    }
}

void readImports(const PeImage& image, ImageInfo& info) {
    // One budget for both directories, so the direct imports reduce what the delayed ones may use.
    // Damage in the first directory also leaves the second unread, which keeps the first message.
    std::size_t budget = kMaxImportedNames;
    readDirectImports(image, info, budget);
    if (info.damage.imports.empty()) readDelayedImports(image, info, budget);
}

void readTls(const PeImage& image, ImageInfo& info) {
    const DataDirectory& directory = image.directories[kTls];
    if (directory.address == 0 || directory.size == 0) return;
    info.hasTlsDirectory = true;
    std::uint64_t callbacks = 0;
    // The callback list address is the fourth pointer-sized field, hence 12 or 24. Unlike the
    // directory entry, it holds an address that includes the image base, so rvaOf must convert it.
    if (!image.word(directory.address + (image.wide ? 24 : 12), callbacks)) {
        info.damage.tls =
            "the TLS directory at RVA " + hex(directory.address) + " lies outside the file";
        return;
    }
    // A TLS directory without callbacks is normal: hasTlsDirectory stays true and the list stays
    // empty.
    if (callbacks == 0) return;
    std::uint64_t rva = 0;
    if (!image.rvaOf(callbacks, rva)) {
        info.damage.tls = "the TLS callback list at " + hex(callbacks) + " lies below the image";
        return;
    }
    for (std::size_t i = 0;; ++i) {
        std::uint64_t callback = 0;
        // The limit ends a list that has no zero entry. Callbacks read before the damage are kept,
        // as addresses and not as RVAs.
        if (i == kMaxCallbacks || !image.word(rva + i * (image.wide ? 8 : 4), callback)) {
            info.damage.tls =
                "the TLS callback list at " + hex(callbacks) + " runs outside the file";
            return;
        }
        if (callback == 0) return;
        info.tlsCallbacks.push_back(callback);
    }
}

void readRelocations(const PeImage& image, ImageInfo& info) {
    const DataDirectory& directory = image.directories[kBaseReloc];
    if (directory.address == 0 || directory.size == 0) return;
    std::uint32_t blockSize = 0;
    std::uint64_t offset = 0;
    // The block size follows the 4-byte page RVA in the block header. The whole directory has to
    // map in one piece, though only its first block is looked at.
    if (!image.u32(directory.address + 4, blockSize) ||
        !image.offsetOf(directory.address, directory.size, offset)) {
        info.damage.relocations =
            "the base relocation table at RVA " + hex(directory.address) + " lies outside the file";
        return;
    }
    if (blockSize == 0) return;  // an empty table: one zero block header
    // A block counts its own 8-byte header in its size, so less than 8 can't be right, nor can
    // more than the whole directory.
    if (blockSize < 8 || blockSize > directory.size) {
        info.damage.relocations =
            "the first base relocation block has a size of " + std::to_string(blockSize) + " bytes";
        return;
    }
    info.hasRelocations = true;
}

}  // namespace

void readPe(const ByteReader& bytes, ImageInfo& info) {
    // Set before the headers are read, because readFileHeader replaces it with Other when the
    // signature is not PE's.
    info.kind = FileKind::Pe;
    PeImage image(bytes);
    // Past this point each reader records trouble in its own damage field, so a broken export
    // table does not stop the imports, TLS callbacks or relocations from being read. Exports go
    // before imports and so have first call on the shared name bytes.
    if (!readHeaders(image, info)) return;
    readExports(image, info);
    readImports(image, info);
    readTls(image, info);
    readRelocations(image, info);
}

}  // namespace detail
}  // namespace binary
