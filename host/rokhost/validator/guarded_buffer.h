// guarded_buffer.h: a buffer of exactly the size a plug-in reports for its data, owned by the
// host, with guard bytes of a known pattern on both sides. A hook given the buffer that writes
// outside it changes a guard; the buffer says how far past its end (or before its start) the
// farthest change lies. It owns its bytes; the hook only borrows them for one call.
#ifndef ROK_VALIDATOR_GUARDED_BUFFER_H
#define ROK_VALIDATOR_GUARDED_BUFFER_H

#include <algorithm>
#include <cstddef>
#include <vector>

namespace validator {

class GuardedBuffer {
public:
    static constexpr std::size_t kGuard = 256;       // bytes of guard on each side
    static constexpr unsigned char kPattern = 0xA5;  // what the guards hold

    // `size` bytes of `fill` between the guards.
    explicit GuardedBuffer(std::size_t size, unsigned char fill = 0)
        : bytes_(size + 2 * kGuard, kPattern), size_(size) {
        std::fill(data(), data() + size, fill);
    }

    unsigned char* data() { return bytes_.data() + kGuard; }
    const unsigned char* data() const { return bytes_.data() + kGuard; }
    std::size_t size() const { return size_; }

    // How many bytes past the end the farthest changed guard byte lies; 0 when none changed.
    std::size_t writtenPast() const {
        for (std::size_t i = kGuard; i > 0; --i)
            if (bytes_[kGuard + size_ + i - 1] != kPattern) return i;
        return 0;
    }
    // How many bytes before the start the farthest changed guard byte lies; 0 when none did.
    std::size_t writtenBefore() const {
        for (std::size_t i = 0; i < kGuard; ++i)
            if (bytes_[i] != kPattern) return kGuard - i;
        return 0;
    }

private:
    std::vector<unsigned char> bytes_;
    std::size_t size_;
};

}  // namespace validator

#endif  // ROK_VALIDATOR_GUARDED_BUFFER_H
