// The reference host's baseline for a whole scene: the same plug-in loaded the same way and
// the same spawns made, with the scene scanned and parsed by hand in place. The file is read
// in blocks into one buffer; each line is cut at its blanks there, and each number is read
// where it stands (whole numbers by a digit loop, the rest by strtof on the word ended in
// place). It knows only the lines a spawn scene has: class, spawn-at and delete-class.
// bench/run.sh runs it beside rokhost on the same file; it is no part of the product.
//
//     scene_inplace PLUGIN SCENE KEEP
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "plugin_library.h"
#include "qvStandin.h"

namespace {

constexpr std::size_t kBlock = std::size_t{64} * 1024;

// Reads the number in word[0, size) in place; false when it is none. The byte after the word
// is the buffer's own and may be written.
bool readNumber(char* word, std::size_t size, float& value) {
    std::size_t i = word[0] == '-' ? 1 : 0;
    if (size > i && size - i <= 7) {
        int whole = 0;
        std::size_t at = i;
        while (at < size && word[at] >= '0' && word[at] <= '9')
            whole = whole * 10 + (word[at++] - '0');
        if (at == size) {
            value = i != 0 ? -static_cast<float>(whole) : static_cast<float>(whole);
            return true;
        }
    }
    const char kept = word[size];
    word[size] = '\0';
    char* end = nullptr;
    value = std::strtof(word, &end);
    word[size] = kept;
    return end == word + size;
}

// One line, cut at its blanks in place. False for a line this baseline does not know.
bool runLine(char* line, std::size_t size, const PluginFactory& factory, PluginClass& cls,
             long& spawns) {
    char* words[8];
    std::size_t sizes[8];
    std::size_t count = 0;
    for (std::size_t i = 0; i < size;) {
        while (i < size && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= size) break;
        if (count == 8) return false;
        const std::size_t start = i;
        while (i < size && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        words[count] = line + start;
        sizes[count++] = i - start;
    }
    if (count == 0) return true;
    const std::string_view head(words[0], sizes[0]);
    if (head == "class" && count == 1) {
        cls = factory.make();
        return static_cast<bool>(cls);
    }
    if (head == "delete-class" && count == 1) {
        cls.destroy();
        cls = PluginClass();
        return true;
    }
    if (head != "spawn-at" || (count != 4 && count != 7) || !cls) return false;
    float instance[15] = {};
    for (std::size_t w = 1; w < count; ++w)
        if (!readNumber(words[w], sizes[w], instance[w <= 3 ? w - 1 : w + 8])) return false;
    cls.CreateCustomDynamic(instance);
    ++spawns;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: scene_inplace PLUGIN SCENE KEEP\n");
        return 2;
    }
    PluginLibrary library;
    std::string error;
    if (!library.open(argv[1], error)) {
        std::fprintf(stderr, "scene_inplace: %s\n", error.c_str());
        return 2;
    }
    std::FILE* file = std::fopen(argv[2], "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "scene_inplace: cannot open '%s'\n", argv[2]);
        return 2;
    }
    qvKernel_SetEcho(0);
    qvRecord_SetEnabled(0);
    qvEffect_SetKeepLimit(std::atoi(argv[3]));
    const PluginFactory factory = library.factory();
    PluginClass cls;
    long spawns = 0, number = 0;
    // One byte more than is ever read, for the end of the last word of a line without a break.
    std::vector<char> buffer(2 * kBlock + 1);
    std::size_t held = 0;
    bool ok = true;
    while (ok) {
        if (buffer.size() - 1 - held < kBlock) buffer.resize(2 * buffer.size());
        const std::size_t got = std::fread(buffer.data() + held, 1, buffer.size() - 1 - held, file);
        held += got;
        char* start = buffer.data();
        char* const end = start + held;
        char* lineEnd;
        while (ok && (lineEnd = static_cast<char*>(std::memchr(
                          start, '\n', static_cast<std::size_t>(end - start)))) != nullptr) {
            ++number;
            ok = runLine(start, static_cast<std::size_t>(lineEnd - start), factory, cls, spawns);
            start = lineEnd + 1;
        }
        held = static_cast<std::size_t>(end - start);
        std::memmove(buffer.data(), start, held);
        if (got == 0) {
            if (ok && held > 0) {
                ++number;
                ok = runLine(buffer.data(), held, factory, cls, spawns);
            }
            break;
        }
    }
    std::fclose(file);
    if (cls) cls.destroy();
    if (!ok) {
        std::fprintf(stderr, "scene_inplace: line %ld is not one this baseline runs\n", number);
        return 2;
    }
    std::printf("%ld spawns, %d lights kept\n", spawns, qvEffect_LightCount());
    return 0;
}
