// readers.h: the two format readers behind readImage, private to the image reader. Each
// fills an ImageInfo from bytes that start with its format's magic number, and records in
// info.damage whatever lies outside the bytes instead of reading it.
#ifndef ROK_BINARY_READERS_H
#define ROK_BINARY_READERS_H

#include <cstddef>

#include "byte_reader.h"
#include "image.h"

namespace binary {
namespace detail {

// Bounds on what a reader collects, so that a hostile file cannot make it take unbounded
// time or memory: far above anything a plug-in or its host libraries hold.
constexpr std::size_t kMaxNames = 1 << 16;          // exports, or symbols of one table
constexpr std::size_t kMaxLibraries = 1024;         // imported libraries
constexpr std::size_t kMaxImportedNames = 1 << 17;  // imported names over all libraries
constexpr std::size_t kMaxNameLength = 4096;        // MSVC cuts decorated names there too
constexpr std::size_t kMaxCallbacks = 1024;         // TLS callbacks
constexpr std::size_t kMaxNameBytes = 16 << 20;     // all names together (names may share bytes)

void readPe(const ByteReader& bytes, ImageInfo& info);
void readElf(ByteReader& bytes, ImageInfo& info);

}  // namespace detail
}  // namespace binary

#endif  // ROK_BINARY_READERS_H
