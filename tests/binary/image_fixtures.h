// image_fixtures.h: small PE and ELF images made byte by byte for the reader's tests and the
// fuzz target's seeds. Each layout says what the image holds; the default layout is a plug-in
// that passes every binary.* check, and a test changes one thing to fail one check. The
// images are well formed as far as the reader looks: headers, one section (PE) or one
// loaded segment (ELF) holding every table. They hold no code and are never loaded.
#ifndef ROK_TESTS_IMAGE_FIXTURES_H
#define ROK_TESTS_IMAGE_FIXTURES_H

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

using Bytes = std::vector<unsigned char>;

// Bytes that grow as tables are laid out, addressed from a base (an RVA or an address).
class Blob {
public:
    // The base should be a multiple of any alignment used later, because align() pads by the byte
    // count alone. The bases used here, 0 and 0x1000, both fit.
    explicit Blob(std::uint64_t base) : base_(base) {}

    std::uint64_t here() const { return base_ + bytes.size(); }
    // Appends zero bytes and returns the address of the first. Callers rely on the zeros: fields
    // and terminating entries they never write stay 0.
    std::uint64_t reserve(std::size_t count) {
        std::uint64_t at = here();
        bytes.resize(bytes.size() + count);
        return at;
    }
    // Appends the characters and a closing zero byte, and returns the address where the string
    // starts, ready to be stored in a name field.
    std::uint64_t text(const std::string& text) {
        std::uint64_t at = here();
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        return at;
    }
    void align(std::size_t to) {
        while (bytes.size() % to != 0) bytes.push_back(0);
    }
    // Overwrites bytes that already exist, lowest byte first, and never grows the blob, so the
    // range must have been reserved. Value bits above `size` bytes are dropped. For example, 0x20B
    // with size 2 is stored as 0B 02.
    void put(std::uint64_t at, std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes[static_cast<std::size_t>(at - base_) + static_cast<std::size_t>(i)] =
                static_cast<unsigned char>(value >> (8 * i));
    }
    void u16(std::uint64_t at, std::uint64_t value) { put(at, value, 2); }
    void u32(std::uint64_t at, std::uint64_t value) { put(at, value, 4); }
    void u64(std::uint64_t at, std::uint64_t value) { put(at, value, 8); }

    Bytes bytes;

private:
    std::uint64_t base_;
};

// One imported library and the symbols taken from it by name. An empty symbol list still yields a
// lookup table, holding just its zero terminator.
struct Library {
    std::string name;
    std::vector<std::string> symbols;
};

// `machine` and `wide` are written independently: setting one does not adjust the other, so a
// consistent 64-bit image needs both changed. An empty list or a disabled table leaves its data
// directory at zero.
struct PeLayout {
    std::uint16_t machine = 0x014C;  // i386
    bool wide = false;               // PE32+
    bool dll = true;
    std::uint16_t subsystemMajor = 5, subsystemMinor = 1, osMajor = 5, osMinor = 1;
    std::vector<std::string> exports = {"CreateObjClass", "??0rokParam@@QAE@PBDPAHH@Z",
                                        "?Create@rokModuleClass@@UAEJXZ", "??_7rokCustomClass@@6B@",
                                        "?TrackedFree@@YAXPAX@Z"};
    std::vector<Library> imports = {{"KERNEL32.dll", {"GetLastError", "GlobalAlloc"}},
                                    {"msvcrt.dll", {"malloc", "free"}},
                                    {"qvKernel.dll", {"rokConsole_Print"}}};
    std::vector<Library> delayImports;
    int tlsCallbacks = -1;  // -1: no TLS directory; 0: one without callbacks
    bool relocations = true;
};

// The headers fill the first 0x200 bytes of the file and the section follows at once, so a table
// at RVA r lies at file offset r - 0x1000 + 0x200. RVA 0x1028, for instance, is offset 0x228.
constexpr std::uint32_t kPeHeaderSize = 0x200, kPeSectionRva = 0x1000;
constexpr std::uint64_t kPeImageBase = 0x10000000;

// The one section of a crafted PE image as its tables are laid out, and the data directories
// that point into it.
struct PeSection {
    // Keeps a reference to the layout, which must outlive this object. `word` is the width of a
    // lookup entry or a pointer: 8 bytes in PE32+, otherwise 4.
    explicit PeSection(const PeLayout& wanted) : layout(wanted), word(wanted.wide ? 8 : 4) {}

    // Records where a table is, by its data directory index. peHeaders copies the array later, so
    // each call must come before it.
    void point(int index, std::uint64_t address, std::uint64_t size) {
        directory[index][0] = static_cast<std::uint32_t>(address);
        directory[index][1] = static_cast<std::uint32_t>(size);
    }

    const PeLayout& layout;
    const int word;
    // Starts at the section's RVA, so whatever here(), reserve() and text() return can be stored
    // as an RVA without conversion.
    Blob blob{kPeSectionRva};
    std::uint32_t directory[16][2] = {};
};

// Reserves the directory and its three parallel arrays first, then appends the strings and fills
// in their RVAs. Positions are addresses rather than pointers, so they stay valid when the blob's
// vector reallocates.
inline void putExports(PeSection& s) {
    const std::vector<std::string>& exports = s.layout.exports;
    if (exports.empty()) return;
    Blob& b = s.blob;
    const std::uint64_t table = b.reserve(40), names = b.reserve(4 * exports.size()),
                        ordinals = b.reserve(2 * exports.size()),
                        functions = b.reserve(4 * exports.size());
    b.align(4);
    for (std::size_t i = 0; i < exports.size(); ++i) {
        // The string is appended while the arguments are evaluated, before u32 writes into the
        // array reserved earlier.
        b.u32(names + 4 * i, b.text(exports[i]));
        // The ordinal array holds indexes into the function array, without the ordinal base. With
        // the base of 1 set below, the first export has index 0 and ordinal 1.
        b.u16(ordinals + 2 * i, i);
        b.u32(functions + 4 * i, kPeSectionRva);
    }
    b.u32(table + 12, b.text("plugin.dll"));
    b.u32(table + 16, 1);
    b.u32(table + 20, exports.size());
    b.u32(table + 24, exports.size());
    b.u32(table + 28, functions);
    b.u32(table + 32, names);
    b.u32(table + 36, ordinals);
    b.align(4);
    // The size runs to the current end, so the directory's range takes in the arrays and the
    // strings as well as the 40-byte header.
    s.point(0, table, b.here() - table);
}

// The lookup table of one library, ended by a zero word, and its hint/name entries.
inline std::uint64_t putLookupTable(PeSection& s, const Library& library) {
    Blob& b = s.blob;
    b.align(8);
    // One slot more than there are symbols; the extra one stays zero and ends the table.
    const std::uint64_t table = b.reserve(std::size_t(s.word) * (library.symbols.size() + 1));
    for (std::size_t i = 0; i < library.symbols.size(); ++i) {
        // Each hint/name entry starts on an even address. The padding is needed because the
        // previous name may have ended on an odd one.
        b.align(2);
        // The two-byte hint stays 0 and the name follows directly. The slot receives the RVA of
        // the hint, not of the name; its top bit is clear, which marks an import by name.
        const std::uint64_t entry = b.reserve(2);
        b.text(library.symbols[i]);
        b.put(table + std::uint64_t(s.word) * i, entry, s.word);
    }
    b.align(4);
    return table;
}

// Writes one 20-byte descriptor per library plus a zero one that ends the list. The three default
// libraries give 4 * 20 = 80 bytes, which is also the directory size recorded.
inline void putImports(PeSection& s) {
    const std::vector<Library>& imports = s.layout.imports;
    if (imports.empty()) return;
    Blob& b = s.blob;
    const std::uint64_t descriptors = b.reserve(20 * (imports.size() + 1));
    for (std::size_t i = 0; i < imports.size(); ++i) {
        const std::uint64_t lookup = putLookupTable(s, imports[i]);
        // In a file not yet bound, the address table has the same content as the lookup table, so
        // the helper runs twice. Each copy has its own hint/name entries.
        const std::uint64_t addresses = putLookupTable(s, imports[i]);
        b.u32(descriptors + 20 * i, lookup);
        b.u32(descriptors + 20 * i + 12, b.text(imports[i].name));
        b.u32(descriptors + 20 * i + 16, addresses);
    }
    s.point(1, descriptors, 20 * (imports.size() + 1));
}

// Like putImports, but with 32-byte descriptors and a single lookup table per library. The
// descriptor fields not written here, the address table among them, stay zero.
inline void putDelayImports(PeSection& s) {
    const std::vector<Library>& imports = s.layout.delayImports;
    if (imports.empty()) return;
    Blob& b = s.blob;
    b.align(4);
    const std::uint64_t descriptors = b.reserve(32 * (imports.size() + 1));
    for (std::size_t i = 0; i < imports.size(); ++i) {
        const std::uint64_t lookup = putLookupTable(s, imports[i]);
        b.u32(descriptors + 32 * i, 1);  // RVAs, not addresses
        b.u32(descriptors + 32 * i + 4, b.text(imports[i].name));
        b.u32(descriptors + 32 * i + 16, lookup);
    }
    s.point(13, descriptors, 32 * (imports.size() + 1));
}

// A negative count writes nothing. Otherwise the directory is followed by a callback array of
// count + 1 words, the last left zero as its end.
inline void putTls(PeSection& s) {
    const int count = s.layout.tlsCallbacks;
    if (count < 0) return;
    Blob& b = s.blob;
    b.align(8);
    const std::uint64_t tls = b.reserve(s.layout.wide ? 40 : 24);
    const auto callbacks =
        b.reserve(static_cast<std::size_t>(s.word) * static_cast<std::size_t>(count + 1));
    // TLS callbacks are stored as absolute addresses, hence the added image base. With two
    // callbacks the values are 0x10001000 and 0x10001010; they only need to be nonzero entries, as
    // no code lies there.
    for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(count); ++i)
        b.put(callbacks + static_cast<std::uint64_t>(s.word) * i,
              kPeImageBase + kPeSectionRva + 16ull * i, s.word);
    // With a count of 0 the callback pointer stays null, so the image has a TLS directory that
    // names no callback array.
    if (count > 0) b.put(tls + (s.layout.wide ? 24 : 12), kPeImageBase + callbacks, s.word);
    s.point(9, tls, s.layout.wide ? 40 : 24);
}

inline void putRelocations(PeSection& s) {
    if (!s.layout.relocations) return;
    Blob& b = s.blob;
    b.align(4);
    // An 8-byte block header and two 16-bit entries. The second entry stays 0, a padding entry
    // that keeps the block a multiple of 4 bytes.
    const std::uint64_t block = b.reserve(12);
    b.u32(block, kPeSectionRva);
    b.u32(block + 4, 12);
    b.u16(block + 8, 0x3000);  // IMAGE_REL_BASED_HIGHLOW at offset 0
    s.point(5, block, 12);
}

// The headers of an image of one section of `sectionSize` bytes.
inline Blob peHeaders(const PeSection& s, std::uint32_t sectionSize) {
    const PeLayout& layout = s.layout;
    // Based at 0, so addresses in this blob are file offsets, unlike the RVAs in the section's
    // blob.
    Blob file(0);
    file.reserve(kPeHeaderSize);
    file.bytes[0] = 'M';
    file.bytes[1] = 'Z';
    const std::uint32_t pe = 0x40, optional = pe + 24;
    // The fixed part plus 16 directories of 8 bytes: 112 + 128 = 240 for PE32+, 96 + 128 = 224 for
    // PE32. The section header is placed by this size.
    const std::uint16_t optionalSize = layout.wide ? 240 : 224;
    file.u32(0x3C, pe);
    file.u32(pe, 0x00004550);
    file.u16(pe + 4, layout.machine);
    file.u16(pe + 6, 1);  // one section
    file.u16(pe + 20, optionalSize);
    // Executable, then large-address-aware or 32-bit, then DLL, then relocations stripped when
    // there are none. The default layout gives 0x2102.
    file.u16(pe + 22, 0x0002 | (layout.wide ? 0x0020 : 0x0100) | (layout.dll ? 0x2000 : 0) |
                          (layout.relocations ? 0 : 0x0001));
    file.u16(optional, layout.wide ? 0x20B : 0x10B);
    // PE32 has an extra 4-byte field before the image base, so the base sits at 28 there and at 24
    // in PE32+. From offset 32 up to the stack sizes both formats agree again.
    file.put(optional + (layout.wide ? 24 : 28), kPeImageBase, layout.wide ? 8 : 4);
    file.u32(optional + 32, 0x1000);  // section alignment
    file.u32(optional + 36, 0x200);   // file alignment
    file.u16(optional + 40, layout.osMajor);
    file.u16(optional + 42, layout.osMinor);
    file.u16(optional + 48, layout.subsystemMajor);
    file.u16(optional + 50, layout.subsystemMinor);
    // Image size in memory: the header page plus the section rounded up to whole 0x1000 pages. A
    // section of 0x600 bytes gives 0x2000.
    file.u32(optional + 56, kPeSectionRva + ((sectionSize + 0xFFF) & ~0xFFFu));
    file.u32(optional + 60, kPeHeaderSize);
    // Subsystem 2 is GUI and 3 is console.
    file.u16(optional + 68, layout.dll ? 2 : 3);
    const std::uint32_t count = optional + (layout.wide ? 108 : 92);
    file.u32(count, 16);
    for (std::uint32_t i = 0; i < 16; ++i) {
        file.u32(count + 4 + 8 * i, s.directory[i][0]);
        file.u32(count + 8 + 8 * i, s.directory[i][1]);
    }
    const std::uint32_t header = optional + optionalSize;
    const std::string name = ".rdata";
    // The name field is 8 bytes; the two after these six characters stay zero.
    std::copy(name.begin(), name.end(), file.bytes.begin() + header);
    file.u32(header + 8, sectionSize);
    file.u32(header + 12, kPeSectionRva);
    file.u32(header + 16, sectionSize);
    file.u32(header + 20, kPeHeaderSize);
    file.u32(header + 36, 0x40000040);  // initialised data, readable
    return file;
}

// The tables come first because laying them out fills the directories and fixes the section size,
// and peHeaders needs both.
inline Bytes buildPe(const PeLayout& layout) {
    PeSection section(layout);
    putExports(section);
    putImports(section);
    putDelayImports(section);
    putTls(section);
    putRelocations(section);
    // Pads the section to the file alignment, so that the raw size written in its header is a
    // multiple of 0x200.
    section.blob.align(0x200);
    Blob file = peHeaders(section, static_cast<std::uint32_t>(section.blob.bytes.size()));
    file.bytes.insert(file.bytes.end(), section.blob.bytes.begin(), section.blob.bytes.end());
    return file.bytes;
}

// As with PeLayout, `wide`, `bigEndian`, `machine` and `type` are written as given and not checked
// against each other. `pie` sets just the dynamic flag and leaves `type` alone.
struct ElfLayout {
    bool wide = true;
    bool bigEndian = false;
    std::uint16_t machine = 62;  // x86-64
    std::uint16_t type = 3;      // ET_DYN
    std::vector<std::string> exports = {"CreateObjClass", "_ZN8rokParamC1EPKcPil",
                                        "_ZTV14rokCustomClass", "_Z11TrackedFreePv"};
    std::vector<std::string> hidden = {"_ZN13tulLamp1Class6CreateEv"};  // defined, not exported
    std::vector<std::string> undefined = {"rokConsole_Print", "malloc"};
    std::vector<std::string> needed = {"qvKernel.so", "libstdc++.so.6", "libc.so.6"};
    bool textRelocationTag = false;   // DT_TEXTREL
    bool textRelocationFlag = false;  // DF_TEXTREL in DT_FLAGS
    bool pie = false;                 // DF_1_PIE in DT_FLAGS_1
    bool sectionHeaders = true;       // else the symbols are found through DT_HASH alone
};

// A crafted ELF file as it is laid out: one segment loaded at address 0, so that addresses
// are file offsets; numbers in the layout's byte order.
struct ElfFile {
    explicit ElfFile(const ElfLayout& wanted)
        : layout(wanted),
          word(wanted.wide ? 8 : 4),
          headerSize(wanted.wide ? 64 : 52),
          segmentSize(wanted.wide ? 56 : 32),
          symbolSize(wanted.wide ? 24 : 16),
          dynamicSize(wanted.wide ? 16 : 8),
          sectionSize(wanted.wide ? 64 : 40) {
        // Keeps room at the front for the ELF header and two program headers: 64 + 2 * 56 = 176
        // bytes when wide, 52 + 2 * 32 = 116 otherwise. putElfHeaders fills it at the end.
        blob.reserve(headerSize + 2 * segmentSize);
    }

    // Multi-byte fields must go through this rather than the blob's own writers, which are always
    // little-endian. The value 62 in two bytes becomes 00 3E when big-endian and 3E 00 otherwise.
    void put(std::uint64_t at, std::uint64_t value, int size) {
        if (!layout.bigEndian) return blob.put(at, value, size);
        for (int i = 0; i < size; ++i)
            blob.bytes[static_cast<std::size_t>(at) + static_cast<std::size_t>(i)] =
                static_cast<unsigned char>(value >> (8 * (size - 1 - i)));
    }

    const ElfLayout& layout;
    const int word;
    const std::size_t headerSize, segmentSize, symbolSize, dynamicSize, sectionSize;
    Blob blob{0};
    std::uint64_t strings = 0, stringsSize = 0, symbols = 0, symbolCount = 0, hash = 0;
    std::uint64_t dynamic = 0, dynamicCount = 0, sections = 0;
    std::vector<std::uint64_t> needed;  // the names' offsets in the string table
};

// The dynamic string table and symbol table, and a DT_HASH table that counts the symbols.
inline void putSymbols(ElfFile& f) {
    struct Symbol {
        std::uint64_t name;
        bool defined;
        std::uint8_t other;  // 2: hidden
    };
    const ElfLayout& layout = f.layout;
    // A separate blob based at 0, so text() returns offsets within the string table, as name
    // fields and DT_NEEDED require, rather than file addresses.
    Blob strings(0);
    strings.text("");
    for (const std::string& name : layout.needed) f.needed.push_back(strings.text(name));
    // Symbol 0 is the reserved null symbol. The writing loop starts at 1 and leaves its entry as
    // zeros.
    std::vector<Symbol> symbols = {{0, false, 0}};
    for (const std::string& name : layout.exports) symbols.push_back({strings.text(name), true, 0});
    for (const std::string& name : layout.hidden) symbols.push_back({strings.text(name), true, 2});
    for (const std::string& name : layout.undefined)
        symbols.push_back({strings.text(name), false, 0});

    f.blob.align(8);
    f.strings = f.blob.here();
    f.stringsSize = strings.bytes.size();
    f.blob.bytes.insert(f.blob.bytes.end(), strings.bytes.begin(), strings.bytes.end());
    f.blob.align(8);
    f.symbolCount = symbols.size();
    f.symbols = f.blob.reserve(f.symbolSize * symbols.size());
    for (std::size_t i = 1; i < symbols.size(); ++i) {
        const std::uint64_t at = f.symbols + f.symbolSize * i;
        f.put(at, symbols[i].name, 4);
        // The 64-bit entry moves these small fields ahead of the value and size, so their offsets
        // differ from the 32-bit form. Value and size stay 0 for each symbol.
        f.put(at + (layout.wide ? 4 : 12), 1 << 4 | 2, 1);  // a global function
        f.put(at + (layout.wide ? 5 : 13), symbols[i].other, 1);
        // Section index 0 means undefined; a defined symbol gets index 1.
        f.put(at + (layout.wide ? 6 : 14), symbols[i].defined ? 1 : 0, 2);
    }
    f.hash = f.blob.reserve(8 + 4 * symbols.size());  // one bucket, no chains
    f.put(f.hash, 1, 4);
    // The chain count equals the number of symbols, null one included. The default layout gives 1
    // + 4 + 1 + 2 = 8.
    f.put(f.hash + 4, symbols.size(), 4);
}

// Must follow putSymbols, which sets the offsets, sizes and needed names read here. Entries are
// gathered first so that the table can be reserved at its exact size.
inline void putDynamic(ElfFile& f) {
    const ElfLayout& layout = f.layout;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> entries;
    // Room for the five fixed entries, three optional ones and the terminator.
    entries.reserve(f.needed.size() + 9);
    for (std::uint64_t at : f.needed) entries.emplace_back(1, at);  // DT_NEEDED
    entries.emplace_back(4, f.hash);
    entries.emplace_back(5, f.strings);
    entries.emplace_back(6, f.symbols);
    entries.emplace_back(10, f.stringsSize);
    entries.emplace_back(11, f.symbolSize);
    if (layout.textRelocationTag) entries.emplace_back(22, 0);
    if (layout.textRelocationFlag) entries.emplace_back(30, 0x4);
    if (layout.pie) entries.emplace_back(0x6FFFFFFB, 0x08000000);
    // DT_NULL ends the table and is included in dynamicCount, so the PT_DYNAMIC size covers it.
    entries.emplace_back(0, 0);
    f.blob.align(8);
    f.dynamicCount = entries.size();
    f.dynamic = f.blob.reserve(f.dynamicSize * entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        f.put(f.dynamic + f.dynamicSize * i, entries[i].first, f.word);
        // The value follows its tag, each one word wide.
        f.put(f.dynamic + f.dynamicSize * i + static_cast<std::size_t>(f.word), entries[i].second,
              f.word);
    }
}

// Section headers: the null one, .dynsym, .dynstr.
inline void putSections(ElfFile& f) {
    // Leaves `sections` at 0, which putElfHeaders then writes as the section table offset, along
    // with a count of 0.
    if (!f.layout.sectionHeaders) return;
    const bool wide = f.layout.wide;
    f.blob.align(8);
    f.sections = f.blob.reserve(3 * f.sectionSize);
    auto section = [&](int index, std::uint32_t type, std::uint64_t offset, std::uint64_t size,
                       std::uint32_t link, std::uint64_t entry) {
        const std::uint64_t at = f.sections + static_cast<std::size_t>(index) * f.sectionSize;
        f.put(at + 4, type, 4);
        f.put(at + (wide ? 24 : 16), offset, f.word);
        f.put(at + (wide ? 32 : 20), size, f.word);
        f.put(at + (wide ? 40 : 24), link, 4);
        f.put(at + (wide ? 56 : 36), entry, f.word);
    };
    // The link 2 names the string table section by its index, so it must match the index given to
    // the next call.
    section(1, 11, f.symbols, f.symbolSize * f.symbolCount, 2, f.symbolSize);
    section(2, 3, f.strings, f.stringsSize, 0, 0);
}

// The ELF header and the two program headers, over the whole file as laid out.
inline void putElfHeaders(ElfFile& f) {
    const ElfLayout& layout = f.layout;
    const bool wide = layout.wide;
    const unsigned char ident[] = {0x7F,
                                   'E',
                                   'L',
                                   'F',
                                   static_cast<unsigned char>(wide ? 2 : 1),
                                   static_cast<unsigned char>(layout.bigEndian ? 2 : 1),
                                   1};
    std::copy(std::begin(ident), std::end(ident), f.blob.bytes.begin());
    f.put(16, layout.type, 2);
    f.put(18, layout.machine, 2);
    f.put(20, 1, 4);
    f.put(wide ? 32 : 28, f.headerSize, f.word);  // program headers right after
    f.put(wide ? 40 : 32, f.sections, f.word);
    f.put(wide ? 52 : 40, f.headerSize, 2);
    f.put(wide ? 54 : 42, f.segmentSize, 2);
    f.put(wide ? 56 : 44, 2, 2);
    f.put(wide ? 58 : 46, f.sectionSize, 2);
    f.put(wide ? 60 : 48, layout.sectionHeaders ? 3 : 0, 2);
    const std::uint64_t load = f.headerSize, dynamic = f.headerSize + f.segmentSize;
    f.put(load, 1, 4);                                            // PT_LOAD at 0, all the file
    f.put(load + (wide ? 32 : 16), f.blob.bytes.size(), f.word);  // file size
    f.put(load + (wide ? 40 : 20), f.blob.bytes.size(), f.word);  // memory size
    f.put(dynamic, 2, 4);                                         // PT_DYNAMIC
    // The file offset and the virtual address are the same number, because the load segment maps
    // offset 0 to address 0.
    f.put(dynamic + (wide ? 8 : 4), f.dynamic, f.word);
    f.put(dynamic + (wide ? 16 : 8), f.dynamic, f.word);
    f.put(dynamic + (wide ? 32 : 16), f.dynamicSize * f.dynamicCount, f.word);
}

// Each step reads what the previous ones left in `file`, so the order is fixed.
inline Bytes buildElf(const ElfLayout& layout) {
    ElfFile file(layout);
    putSymbols(file);
    putDynamic(file);
    putSections(file);
    putElfHeaders(file);
    return file.blob.bytes;
}

// Copies the characters as they are, with no closing zero byte, unlike Blob::text; an empty string
// gives an empty input.
inline Bytes textOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace fixtures

#endif  // ROK_TESTS_IMAGE_FIXTURES_H
