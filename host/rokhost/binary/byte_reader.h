// byte_reader.h: bounded reads from a file's bytes, private to the image reader. Every read
// says whether it fell inside the file; offsets are 64-bit, so that no sum of a hostile
// file's fields wraps round. The reader owns nothing: the bytes are the caller's and must
// outlive it.
#ifndef ROK_BINARY_BYTE_READER_H
#define ROK_BINARY_BYTE_READER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace binary {

class ByteReader {
public:
    ByteReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    void setBigEndian(bool bigEndian) { bigEndian_ = bigEndian; }
    std::uint64_t size() const { return size_; }

    // Whether [offset, offset + length) lies inside the bytes.
    bool has(std::uint64_t offset, std::uint64_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }

    bool u8(std::uint64_t offset, std::uint8_t& out) const { return number(offset, 1, out); }
    bool u16(std::uint64_t offset, std::uint16_t& out) const { return number(offset, 2, out); }
    bool u32(std::uint64_t offset, std::uint32_t& out) const { return number(offset, 4, out); }
    bool u64(std::uint64_t offset, std::uint64_t& out) const { return number(offset, 8, out); }
    // A word of 4 or 8 bytes, as the file's class has it.
    bool word(std::uint64_t offset, bool wide, std::uint64_t& out) const {
        return number(offset, wide ? 8 : 4, out);
    }

    // The zero-terminated text at offset, of at most limit characters before its end;
    // false when it runs past the bytes (or the limit) without ending.
    bool text(std::uint64_t offset, std::string& out, std::size_t limit = 4096) const {
        out.clear();
        if (!has(offset, 1)) return false;
        const std::uint64_t room =
            std::min<std::uint64_t>(size_ - offset, std::uint64_t(limit) + 1);
        const unsigned char* start = data_ + offset;
        const void* end = std::memchr(start, 0, static_cast<std::size_t>(room));
        if (end == nullptr) return false;
        out.assign(reinterpret_cast<const char*>(start),
                   static_cast<std::size_t>(static_cast<const unsigned char*>(end) - start));
        return true;
    }

private:
    template <typename Number>
    bool number(std::uint64_t offset, unsigned bytes, Number& out) const {
        if (!has(offset, bytes)) return false;
        std::uint64_t value = 0;
        for (unsigned i = 0; i < bytes; ++i) {
            unsigned shift = 8 * (bigEndian_ ? bytes - 1 - i : i);
            value |= static_cast<std::uint64_t>(data_[offset + i]) << shift;
        }
        out = static_cast<Number>(value);
        return true;
    }

    const unsigned char* data_;
    std::uint64_t size_;
    bool bigEndian_ = false;
};

}  // namespace binary

#endif  // ROK_BINARY_BYTE_READER_H
