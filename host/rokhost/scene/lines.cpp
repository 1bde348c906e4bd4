// Reading a scene in blocks: lines are found with memchr in the buffer and given out as views.
#include "scene/lines.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace scene {

LineReader::~LineReader() { std::free(buffer_); }

bool LineReader::nextAfterFill(std::string_view& line) {
    while (true) {
        scanned_ = end_;
        if (ended_ || !fill()) break;
        const void* found = std::memchr(buffer_ + scanned_, '\n', end_ - scanned_);
        if (found != nullptr) {
            const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_);
            line = std::string_view(buffer_ + begin_, at - begin_);
            begin_ = scanned_ = at + 1;
            return true;
        }
    }
    if (begin_ == end_) return false;
    line = std::string_view(buffer_ + begin_, end_ - begin_);  // the last line, unbroken
    begin_ = scanned_ = end_;
    return true;
}

bool LineReader::fill() {
    const std::size_t held = end_ - begin_;
    if (begin_ > 0) {
        if (held > 0) std::memmove(buffer_, buffer_ + begin_, held);
        scanned_ -= begin_;
        begin_ = 0;
        end_ = held;
    }
    if (capacity_ - end_ < kBlock) {
        // A long line doubles the room; realloc can move the pages rather than copy them,
        // and only the bytes read are ever touched.
        if (capacity_ > static_cast<std::size_t>(-1) / 2) throw std::bad_alloc();
        const std::size_t wanted = capacity_ < kBlock ? 2 * kBlock : 2 * capacity_;
        void* grown = std::realloc(buffer_, wanted);
        if (grown == nullptr) throw std::bad_alloc();
        buffer_ = static_cast<char*>(grown);
        capacity_ = wanted;
    }
    // At most 1 GiB a read, so that the count fits a 32-bit build's stream size.
    const std::size_t room = capacity_ - end_;
    const std::size_t most = std::size_t{1} << 30;
    in_.read(buffer_ + end_, static_cast<std::streamsize>(room < most ? room : most));
    const auto got = static_cast<std::size_t>(in_.gcount());
    end_ += got;
    if (!in_) ended_ = true;
    return got > 0;
}

}  // namespace scene
