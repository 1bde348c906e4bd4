// scene/lines.h: the lines of a scene, read from a stream in blocks into one buffer of the
// reader's own. A line is a view of that buffer, valid until the next call of next(); the
// reader never copies a line into a string of its own, and holds a long line once, at about
// its own size, in the same buffer. It owns the buffer; the stream is not owned.
#ifndef ROK_SCENE_LINES_H
#define ROK_SCENE_LINES_H

#include <cstddef>
#include <cstring>
#include <istream>
#include <string_view>

namespace scene {

class LineReader {
public:
    explicit LineReader(std::istream& in) : in_(in) {}
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;
    ~LineReader();

    // The next line, without its line break: as std::getline would give it, so that a last
    // line without a break is a line and a break at the very end adds none. False at the end
    // (or when the stream fails; bad() tells).
    bool next(std::string_view& line) {
        const void* found =
            scanned_ < end_ ? std::memchr(buffer_ + scanned_, '\n', end_ - scanned_) : nullptr;
        if (found == nullptr) return nextAfterFill(line);
        const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_);
        line = std::string_view(buffer_ + begin_, at - begin_);
        begin_ = scanned_ = at + 1;
        return true;
    }
    bool bad() const { return in_.bad(); }

    static constexpr std::size_t kBlock = std::size_t{64} * 1024;  // read at a time, at least

private:
    // next() once the bytes held have no line break left: reads on, or gives the last line.
    bool nextAfterFill(std::string_view& line);
    // Reads one block or more after what is held, moving the unread bytes to the front and
    // growing the buffer first where they fill it. False when nothing more came.
    bool fill();

    std::istream& in_;
    char* buffer_ = nullptr;  // owned; from std::malloc, grown by std::realloc
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;    // the first byte not yet given out
    std::size_t scanned_ = 0;  // begin_ up to here holds no line break
    std::size_t end_ = 0;      // the end of what was read
    bool ended_ = false;       // the stream has nothing more
};

}  // namespace scene

#endif  // ROK_SCENE_LINES_H
