// elf_reader.cpp: an ELF file's class, machine and type, its dynamic section (needed
// libraries, text relocations) and its exported dynamic symbols. Both classes and both byte
// orders. Symbols come from the section headers' .dynsym where the file has them, else from
// the dynamic section's tables as the loader sees them (the count from DT_HASH or
// DT_GNU_HASH). Addresses become file offsets through the PT_LOAD segments.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "readers.h"

namespace binary {
namespace detail {
namespace {

// Reads an ELF file into an ImageInfo in a fixed order: identification, program headers, dynamic
// section, needed libraries, exported symbols. The order matters, because the byte order must be
// set before any wider number is read, and addresses in the dynamic section can be turned into
// file offsets only once the loaded segments are known. ElfImage carries what the steps share: the
// reader, the word size, the segments and one allowance for name bytes. Trouble is written to the
// damage note of the part concerned, and what was read before it stays in place.
constexpr std::uint16_t kTypeShared = 3;
constexpr std::uint32_t kSegmentLoad = 1, kSegmentDynamic = 2;
constexpr std::uint32_t kSectionDynsym = 11;
constexpr std::uint64_t kTagNull = 0, kTagNeeded = 1, kTagHash = 4, kTagStrtab = 5, kTagSymtab = 6,
                        kTagStrsz = 10, kTagSyment = 11, kTagTextrel = 22, kTagFlags = 30,
                        kTagGnuHash = 0x6FFFFEF5, kTagFlags1 = 0x6FFFFFFB;
constexpr std::uint64_t kFlagTextrel = 0x4, kFlag1Pie = 0x08000000;
constexpr std::uint8_t kBindGlobal = 1, kBindWeak = 2, kBindUnique = 10;
constexpr std::uint8_t kVisibilityDefault = 0, kVisibilityProtected = 3;
constexpr std::uint8_t kTypeSection = 3, kTypeFile = 4;
// Upper bounds of 262144 symbols and 65536 dynamic entries, so that sizes claimed by a damaged
// file cannot keep the loops running for long.
constexpr std::size_t kMaxSymbols = 1 << 18, kMaxDynamicEntries = 1 << 16;

// The size is that of the bytes in the file, not in memory. An address in the zero-filled tail of
// a segment therefore has no file offset.
struct Segment {
    std::uint64_t address, offset, fileSize;
};

// A table of bytes in the file: where it starts and how long it is.
struct Table {
    std::uint64_t offset = 0, size = 0;
};

// Values as the tags give them, not yet checked. strtab, symtab, hash and gnuHash are virtual
// addresses and need offsetOf before use. The two flags tell a missing tag from an address of 0,
// while for the hash tables 0 itself means missing.
struct Dynamic {
    std::vector<std::uint64_t> needed;  // offsets into the string table
    std::uint64_t strtab = 0, strsz = 0, symtab = 0, syment = 0, hash = 0, gnuHash = 0;
    bool hasStrtab = false, hasSymtab = false;
};

// Keeps a reference to the reader, which must outlive it. offsetOf finds nothing until
// readSegments has filled loads.
class ElfImage {
public:
    ElfImage(const ByteReader& bytes, bool wide) : bytes_(bytes), wide_(wide) {}

    const ByteReader& bytes() const { return bytes_; }
    bool wide() const { return wide_; }
    std::vector<Segment> loads;

    bool word(std::uint64_t offset, std::uint64_t& out) const {
        return bytes_.word(offset, wide_, out);
    }
    // The file offset of `length` bytes at a virtual address, inside one loaded segment.
    bool offsetOf(std::uint64_t address, std::uint64_t length, std::uint64_t& offset) const {
        for (const Segment& segment : loads) {
            if (address < segment.address) continue;
            std::uint64_t inside = address - segment.address;
            // Comparing with what is left of the segment avoids a sum that could wrap. For a
            // segment at address 0x1000, file offset 0x400 and size 0x200, address 0x1100 lies
            // 0x100 inside and gives offset 0x500, with room for up to 0x100 bytes.
            if (inside >= segment.fileSize || length > segment.fileSize - inside) continue;
            offset = segment.offset + inside;
            // The segment's own range may run past the end of the file, so the result is checked
            // against the file as well.
            return bytes_.has(offset, length);
        }
        return false;
    }
    // The text at index of a string table, ended within the table.
    bool text(const Table& table, std::uint64_t index, std::string& out) const {
        if (index >= table.size) return false;
        // One byte is set aside for the terminator: at index 10 of a 12-byte table the text may
        // have one character. The test above keeps the subtraction from going below zero.
        std::uint64_t room = table.size - index - 1;
        return bytes_.text(table.offset + index, out,
                           static_cast<std::size_t>(std::min<std::uint64_t>(room, kMaxNameLength)));
    }
    // Counts a name against the bytes all names may take; false past them.
    bool spend(const std::string& name) const {
        if (name.size() > nameBytesLeft_) return false;
        nameBytesLeft_ -= name.size();
        return true;
    }

private:
    const ByteReader& bytes_;
    bool wide_;
    // Shared by library and symbol names, so many long names cannot fill memory. It is mutable
    // because the readers take the image as const.
    mutable std::size_t nameBytesLeft_ = kMaxNameBytes;
};

// One program header: a loaded segment is kept, the dynamic one is where `dynamic` lies.
void takeSegment(ElfImage& image, ImageInfo& info, std::uint64_t at, std::uint16_t index,
                 Table& dynamic) {
    const ByteReader& bytes = image.bytes();
    const bool wide = image.wide();
    std::uint32_t type = 0;
    Segment segment{};
    // The results of these reads are not tested because readSegments has already made sure that
    // the whole entry lies in the file. The wide layout puts the flags right after the type, so
    // its fields do not sit at simply doubled offsets.
    bytes.u32(at, type);
    image.word(at + (wide ? 8 : 4), segment.offset);
    image.word(at + (wide ? 16 : 8), segment.address);
    image.word(at + (wide ? 32 : 16), segment.fileSize);
    const bool inFile = bytes.has(segment.offset, segment.fileSize);
    if (type == kSegmentLoad) {
        image.loads.push_back(segment);
        // Only the first such segment is named. The segment is kept all the same, since offsetOf
        // checks every range against the file.
        if (!inFile && info.damage.header.empty())
            info.damage.header =
                "loaded segment " + std::to_string(index) + " runs past the end of the file";
    } else if (type == kSegmentDynamic && !inFile) {
        info.damage.imports = "the dynamic section runs past the end of the file";
    } else if (type == kSegmentDynamic) {
        dynamic = Table{segment.offset, segment.fileSize};
    }
}

bool readSegments(ElfImage& image, ImageInfo& info, Table& dynamic) {
    const ByteReader& bytes = image.bytes();
    const bool wide = image.wide();
    std::uint64_t table = 0;
    std::uint16_t entrySize = 0, count = 0;
    if (!image.word(wide ? 32 : 28, table) || !bytes.u16(wide ? 54 : 42, entrySize) ||
        !bytes.u16(wide ? 56 : 44, count)) {
        info.damage.header = "cut short within the ELF header";
        return false;
    }
    // A file without program headers is not damaged. The dynamic table then stays empty, and
    // symbols can still come from the section headers.
    if (count == 0) return true;
    // Entries may be larger than the known layout, so the loop steps by the file's own entry size;
    // smaller ones are refused because takeSegment would read past them.
    if (entrySize < (wide ? 56 : 32) || !bytes.has(table, std::uint64_t(count) * entrySize)) {
        info.damage.header = "the program header table runs outside the file";
        return false;
    }
    for (std::uint16_t i = 0; i < count; ++i)
        takeSegment(image, info, table + std::uint64_t(i) * entrySize, i, dynamic);
    return true;
}

void readDynamic(const ElfImage& image, const Table& table, ImageInfo& info, Dynamic& dynamic) {
    // An entry is a tag and a value of one word each, so the value lies half a step in. A partial
    // entry at the end is dropped by the division.
    const std::uint64_t step = image.wide() ? 16 : 8;
    std::uint64_t flags = 0, flags1 = 0;
    for (std::uint64_t i = 0; i < table.size / step && i < kMaxDynamicEntries; ++i) {
        std::uint64_t tag = 0, value = 0;
        image.word(table.offset + i * step, tag);
        image.word(table.offset + i * step + step / 2, value);
        // The null tag ends the list; whatever follows in the segment is padding and must not be
        // taken for tags.
        if (tag == kTagNull) break;
        switch (tag) {
            case kTagNeeded:
                dynamic.needed.push_back(value);
                break;
            case kTagHash:
                dynamic.hash = value;
                break;
            case kTagGnuHash:
                dynamic.gnuHash = value;
                break;
            case kTagStrtab:
                dynamic.strtab = value, dynamic.hasStrtab = true;
                break;
            case kTagStrsz:
                dynamic.strsz = value;
                break;
            case kTagSymtab:
                dynamic.symtab = value, dynamic.hasSymtab = true;
                break;
            case kTagSyment:
                dynamic.syment = value;
                break;
            case kTagTextrel:
                info.textRelocations = true;
                break;
            case kTagFlags:
                flags = value;
                break;
            case kTagFlags1:
                flags1 = value;
                break;
            default:
                break;
        }
    }
    // Text relocations can be announced by a tag of their own or by a flag bit, and either is
    // enough.
    if (flags & kFlagTextrel) info.textRelocations = true;
    // A position-independent executable has the same file type as a shared library, so this takes
    // back the library mark that readElf set from the type.
    if (flags1 & kFlag1Pie) info.pie = true, info.library = false;
}

// The dynamic string table, from the dynamic section: false with damage when unreadable.
bool dynamicStrings(const ElfImage& image, const Dynamic& dynamic, Table& strings) {
    std::uint64_t offset = 0;
    // The tags may come in any order, so address and size are combined only here, after the whole
    // section has been read.
    if (!dynamic.hasStrtab || !image.offsetOf(dynamic.strtab, dynamic.strsz, offset)) return false;
    strings = Table{offset, dynamic.strsz};
    return true;
}

void readNeeded(const ElfImage& image, const Dynamic& dynamic, ImageInfo& info) {
    // Without needed libraries no string table is required, so a missing one is no damage here.
    if (dynamic.needed.empty()) return;
    Table strings;
    if (!dynamicStrings(image, dynamic, strings)) {
        info.damage.imports = "the dynamic string table lies outside the file";
        return;
    }
    for (std::uint64_t index : dynamic.needed) {
        std::string name;
        if (!image.text(strings, index, name)) {
            info.damage.imports = "a needed library's name lies outside the string table";
            return;
        }
        // The count is tested before the name is charged to the allowance, and the names already
        // stored stay in the list.
        if (info.needed.size() == kMaxLibraries || !image.spend(name)) {
            info.damage.imports = "more needed libraries than a plug-in could have";
            return;
        }
        info.needed.push_back(name);
    }
}

// .dynsym and its string table from the section headers; false when the file has none.
bool symbolsFromSections(const ElfImage& image, Table& symbols, std::uint64_t& entrySize,
                         Table& strings) {
    const ByteReader& bytes = image.bytes();
    const bool wide = image.wide();
    std::uint64_t table = 0;
    std::uint16_t headerSize = 0, count = 0;
    // Every failure here only means that the section headers are of no use, as in a file stripped
    // of them; the caller then turns to the dynamic section, so no damage is noted.
    if (!image.word(wide ? 40 : 32, table) || !bytes.u16(wide ? 58 : 46, headerSize) ||
        !bytes.u16(wide ? 60 : 48, count) || table == 0 || count == 0 ||
        headerSize < (wide ? 64 : 40) || !bytes.has(table, std::uint64_t(count) * headerSize))
        return false;
    // Reads one section header, which lies in the file as long as index is below count. The range
    // it describes is not checked here; readSymbols does that before it uses the tables.
    auto section = [&](std::uint64_t index, std::uint32_t& type, Table& where, std::uint32_t& link,
                       std::uint64_t& entry) {
        std::uint64_t at = table + index * headerSize;
        bytes.u32(at + 4, type);
        image.word(at + (wide ? 24 : 16), where.offset);
        image.word(at + (wide ? 32 : 20), where.size);
        bytes.u32(at + (wide ? 40 : 24), link);
        image.word(at + (wide ? 56 : 36), entry);
    };
    for (std::uint16_t i = 0; i < count; ++i) {
        std::uint32_t type = 0, link = 0, unusedType = 0, unusedLink = 0;
        std::uint64_t unusedEntry = 0;
        // Writes into the caller's symbols and entrySize for every section passed, so after a
        // false return they hold leftovers. symbolsFromDynamic sets both again when it succeeds.
        section(i, type, symbols, link, entrySize);
        if (type != kSectionDynsym) continue;
        if (link >= count) return false;
        section(link, unusedType, strings, unusedLink, unusedEntry);
        return true;
    }
    return false;
}

// How many symbols DT_GNU_HASH covers: past the highest bucket's chain end.
bool gnuHashCount(const ElfImage& image, std::uint64_t address, std::uint64_t& count) {
    // The table stores no total. Symbols are grouped by bucket, so the highest bucket start begins
    // the last chain, and that chain's end gives the count. With first 5 and buckets 5, 0 and 9,
    // the walk starts at symbol 9, whose chain word lies 16 bytes into the chains; if its low bit
    // is set, the count is 10.
    const ByteReader& bytes = image.bytes();
    std::uint64_t at = 0;
    std::uint32_t buckets = 0, first = 0, bloomWords = 0;
    if (!image.offsetOf(address, 16, at) || !bytes.u32(at, buckets) || !bytes.u32(at + 4, first) ||
        !bytes.u32(at + 8, bloomWords))
        return false;
    std::uint64_t bucketsAt = at + 16 + std::uint64_t(bloomWords) * (image.wide() ? 8 : 4);
    if (!bytes.has(bucketsAt, std::uint64_t(buckets) * 4)) return false;
    std::uint32_t last = 0;
    for (std::uint32_t i = 0; i < buckets; ++i) {
        std::uint32_t bucket = 0;
        bytes.u32(bucketsAt + 4ull * i, bucket);
        last = std::max(last, bucket);
    }
    // All buckets are empty, so the table covers no symbol and only those before first are known
    // to exist.
    if (last < first) {
        count = first;
        return true;
    }
    std::uint64_t chains = bucketsAt + std::uint64_t(buckets) * 4;
    for (std::uint64_t index = last; index < kMaxSymbols; ++index) {
        std::uint32_t hash = 0;
        if (!bytes.u32(chains + 4 * (index - first), hash)) return false;
        // The low bit marks the end of a chain. A chain that has not ended by kMaxSymbols makes
        // the count fail.
        if (hash & 1) {
            count = index + 1;
            return true;
        }
    }
    return false;
}

// The symbol table from the dynamic section; false when it cannot be found or counted.
bool symbolsFromDynamic(const ElfImage& image, const Dynamic& dynamic, Table& symbols,
                        std::uint64_t& entrySize, Table& strings) {
    if (!dynamic.hasSymtab || !dynamicStrings(image, dynamic, strings)) return false;
    std::uint64_t count = 0, at = 0;
    std::uint32_t chains = 0;
    // The second word of DT_HASH is its chain count, which equals the number of symbols, so it is
    // preferred to walking the GNU table. That table is tried when DT_HASH is absent or
    // unreadable.
    if (dynamic.hash != 0 && image.offsetOf(dynamic.hash, 8, at) &&
        image.bytes().u32(at + 4, chains)) {
        count = chains;
    } else if (dynamic.gnuHash == 0 || !gnuHashCount(image, dynamic.gnuHash, count)) {
        return false;
    }
    entrySize = dynamic.syment != 0 ? dynamic.syment : (image.wide() ? 24 : 16);
    if (entrySize > 256) return false;
    // The count is tested first, which together with the limit on entrySize keeps the product
    // small. The whole table must lie within one loaded segment.
    if (count > kMaxSymbols || !image.offsetOf(dynamic.symtab, count * entrySize, at)) return false;
    symbols = Table{at, count * entrySize};
    return true;
}

// Whether the symbol at `at` is exported: defined, global, weak or unique, of default or
// protected visibility, and neither a section nor a file symbol; its name's index then.
bool exportedSymbol(const ElfImage& image, std::uint64_t at, std::uint32_t& name) {
    const ByteReader& bytes = image.bytes();
    const bool wide = image.wide();
    std::uint8_t symbolInfo = 0, other = 0;
    std::uint16_t sectionIndex = 0;
    bytes.u32(at, name);
    bytes.u8(at + (wide ? 4 : 12), symbolInfo);
    bytes.u8(at + (wide ? 5 : 13), other);
    bytes.u16(at + (wide ? 6 : 14), sectionIndex);
    // One byte holds two values: 0x12 is binding 1, global, and type 2, a function. Visibility is
    // the low two bits of the other byte.
    const std::uint8_t bind = symbolInfo >> 4, type = symbolInfo & 0xF, visibility = other & 3;
    // Section index 0 marks a symbol that the file needs from elsewhere, so it is an import and
    // not an export.
    return sectionIndex != 0 && type != kTypeSection && type != kTypeFile &&
           (bind == kBindGlobal || bind == kBindWeak || bind == kBindUnique) &&
           (visibility == kVisibilityDefault || visibility == kVisibilityProtected);
}

void readSymbols(const ElfImage& image, const Dynamic& dynamic, ImageInfo& info) {
    Table symbols, strings;
    std::uint64_t entrySize = 0;
    if (!symbolsFromSections(image, symbols, entrySize, strings) &&
        !symbolsFromDynamic(image, dynamic, symbols, entrySize, strings)) {
        // Without a symbol table tag the file simply exports nothing; only a table that is
        // announced and cannot be found counts as damage.
        if (dynamic.hasSymtab)
            info.damage.exports = "the dynamic symbol table cannot be found in the file";
        return;
    }
    const ByteReader& bytes = image.bytes();
    // The entry size must be tested first, since a section header may give 0 and the division at
    // the end of this condition would then fail.
    if (entrySize < (image.wide() ? 24u : 16u) || !bytes.has(symbols.offset, symbols.size) ||
        !bytes.has(strings.offset, strings.size) || symbols.size / entrySize > kMaxSymbols) {
        info.damage.exports = "the dynamic symbol table lies outside the file";
        return;
    }
    for (std::uint64_t i = 1; i < symbols.size / entrySize; ++i) {  // entry 0 is the null one
        std::uint32_t name = 0;
        if (!exportedSymbol(image, symbols.offset + i * entrySize, name)) continue;
        std::string text;
        if (!image.text(strings, name, text)) {
            info.damage.exports = "the name of dynamic symbol " + std::to_string(i) +
                                  " lies outside the string table";
            return;
        }
        if (info.exports.size() == kMaxNames || !image.spend(text)) {
            info.damage.exports = "more exported symbols than a plug-in could have";
            return;
        }
        if (!text.empty()) info.exports.push_back(text);
    }
}

}  // namespace

// Starts at byte 4 and does not look at the four before it. The reader is taken as non-const
// because its byte order is set here for all later reads.
void readElf(ByteReader& bytes, ImageInfo& info) {
    info.kind = FileKind::Elf;
    std::uint8_t fileClass = 0, order = 0;
    if (!bytes.u8(4, fileClass) || !bytes.u8(5, order)) {
        info.damage.header = "cut short within the ELF identification";
        return;
    }
    if ((fileClass != 1 && fileClass != 2) || (order != 1 && order != 2)) {
        info.damage.header = "unknown ELF class " + std::to_string(fileClass) + " or byte order " +
                             std::to_string(order);
        return;
    }
    info.is64 = fileClass == 2;
    // Must come before the type and machine are read, the first fields wider than a byte.
    bytes.setBigEndian(order == 2);
    std::uint16_t type = 0;
    if (!bytes.has(0, info.is64 ? 64 : 52) || !bytes.u16(16, type) ||
        !bytes.u16(18, info.machine)) {
        info.damage.header = "cut short within the ELF header";
        return;
    }
    info.elfType = type;
    info.library = type == kTypeShared;  // unless the dynamic section says it is a PIE
    ElfImage image(bytes, info.is64);
    Table dynamicTable;
    // On failure the header note is already set, and guarded then fails every check with it.
    if (!readSegments(image, info, dynamicTable)) return;
    Dynamic dynamic;
    readDynamic(image, dynamicTable, info, dynamic);
    readNeeded(image, dynamic, info);
    readSymbols(image, dynamic, info);
}

}  // namespace detail
}  // namespace binary
