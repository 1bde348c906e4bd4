// Fuzz target over the scene parser: every line of the input goes through parseLine, and its
// words through parseValue for every parameter kind. Any crash, sanitizer report or broken
// promise (a value of the wrong size, an over-long name accepted) fails the run.
// Built as a libFuzzer target with ROK_LIBFUZZER; otherwise with its own bounded driver.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "scene/commands.h"
#include "scene/words.h"

namespace {

// Aborts instead of returning a failure, because a libFuzzer run and the standalone driver both
// stop on an abort. The input is printed escaped, so that control bytes in it cannot garble the
// message.
void require(bool condition, const char* what, const std::string& input) {
    if (condition) return;
    std::fprintf(stderr, "fuzz: broken promise: %s\ninput: %s\n", what,
                 scene::escape(input).c_str());
    std::abort();
}

// The size a parsed value must have, worked out apart from parseValue so that the two check each
// other. Kind 1 is a text of one word plus its terminating zero, so "ab" takes 3 bytes.
std::size_t expectedBytes(int32_t kind, scene::WordSpan words) {
    switch (kind) {
        case 1:
            return words.empty() ? 0 : words[0].size() + 1;
        case 2:
        case 3:
        case 4:
            return 4;
        case 5:
        case 6:
        case 7:
        case 8:
            // Kinds 5 to 8 hold two to five elements of four bytes: kind 6 gives (6 - 3) * 4 = 12.
            return static_cast<std::size_t>(kind - 3) * 4;
        case 9:
        case 10:
        case 11:
        case 12:
            // Kinds 9 to 12 hold two to five elements as well: kind 9 gives (9 - 7) * 4 = 8.
            return static_cast<std::size_t>(kind - 7) * 4;
        default:
            return 0;
    }
}

void checkLine(const std::string& line) {
    scene::Command command;
    bool empty = false;
    std::string error;
    if (scene::parseLine(line, command, empty, error)) {
        // A blank or comment line counts as parsed but holds no command, so command must not be
        // read past this point.
        if (empty) return;
        for (std::string_view arg : command.args())
            require(arg.find('\0') == std::string_view::npos, "a zero byte inside an argument",
                    line);
        // Reading arguments 0 and 1 without a count check relies on parseLine refusing a setup
        // with too few of them.
        if (command.row->word == std::string("setup")) {
            require(command.args()[0].size() <= scene::kMaxNameLength,
                    "over-long class name accepted", line);
            require(command.args()[1].size() <= scene::kMaxPathLength,
                    "over-long file name accepted", line);
        }
    } else {
        require(!error.empty(), "a refused line without a message", line);
    }
    // The words are split again apart from parseLine, so that lines with an unknown command still
    // feed parseValue.
    scene::LineWords split;
    if (!scene::splitWords(line, split, error)) return;
    const scene::WordSpan words = split.words;
    // The range runs past the sized kinds 1 to 12 at both ends, so kinds without a text form are
    // tried too.
    for (int32_t kind = 0; kind <= 15; ++kind) {
        std::vector<unsigned char> bytes;
        // Taking the room from the line's length keeps a failing input repeatable: a line of 45
        // bytes always gives room 5.
        std::size_t room = line.size() % 40;
        if (scene::parseValue(kind, words, room, bytes, error)) {
            require(scene::settableFromText(kind), "a value read for a kind without text form",
                    line);
            require(bytes.size() == expectedBytes(kind, words), "a value of the wrong size", line);
            // The room leaves out the terminating zero: room 5 allows at most 6 bytes.
            require(kind != 1 || bytes.size() <= room + 1, "a text longer than its room", line);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    // The bound includes text.size(), so that an empty input, or the end after a last line break,
    // is checked as an empty line: "a\n" gives "a" and "".
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        checkLine(text.substr(start, end - start));
        start = end + 1;
    }
    return 0;
}

#if !defined(ROK_LIBFUZZER)
// A bounded mutation driver: seeds from the scene language, mutated byte by byte.
namespace {

// One random change at a random place: a byte inserted, removed or replaced, a seed inserted,
// or a run of up to 299 copies of one character inserted.
void mutateOnce(std::string& input, std::mt19937& random, const std::vector<std::string>& seeds) {
    // The place may be one past the last byte, which is valid for an insertion; erasing and
    // replacing test for it first.
    std::size_t at = input.empty() ? 0 : random() % (input.size() + 1);
    switch (random() % 5) {
        case 0:
            input.insert(at, 1, static_cast<char>(random() % 256));
            break;
        case 1:
            if (at < input.size()) input.erase(at, 1);
            break;
        case 2:
            if (at < input.size()) input[at] = static_cast<char>(random() % 256);
            break;
        case 3:
            input.insert(at, seeds[random() % seeds.size()]);
            break;
        default:
            input.insert(at, std::string(random() % 300, "x\"\\ 9"[random() % 5]));
            break;
    }
}

// A random seed with one to eight random changes.
std::string mutatedSeed(std::mt19937& random, const std::vector<std::string>& seeds) {
    std::string input = seeds[random() % seeds.size()];
    // At least one change is tried, though it may do nothing, such as an erase at the end.
    int mutations = 1 + static_cast<int>(random() % 8);
    for (int m = 0; m < mutations; ++m) mutateOnce(input, random, seeds);
    return input;
}

}  // namespace

// Options are read in pairs, so a last option without its value is passed over.
int main(int argc, char** argv) {
    double seconds = 5;
    unsigned seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--seed") == 0)
            seed = static_cast<unsigned>(std::atoi(argv[i + 1]));
    }
    const std::vector<std::string> seeds = {
        "class",
        "setup tulLamp1 lights.txt lights",
        "setup a \"b c\" \"\" next",
        "params",
        "set radius 20.5",
        "set color 255 255 160 32",
        "set color 0xFFFFFFFF",
        "set offset 1 2 3",
        "set label \"a b\"",
        "var \\xF2_ExplosionID 7",
        "var n_LocalOnly -1",
        "show-var n_LocalOnly",
        "spawn 0 1.5 0 0 0 0 0 0 0 0 0 0 100 2 -50",
        "spawn-at 0 1.5 0 100 2 -50",
        "event-at 1 2 3",
        "fail-effect 3",
        "object first",
        "delete-object first",
        "save",
        "save out.txt",
        "backup",
        "apply lights.txt",
        "delete-class",
        "# comment",
        "   ",
        "set duration 2147483647",
        "set fade -2147483648",
        "set radius nan",
        "set radius 1e39",
        "var x \\\\\\\"\\x41",
    };
    // One seed gives one sequence of inputs; only how far a run gets along it depends on the
    // machine's speed.
    std::mt19937 random(seed);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long inputs = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // The clock is read once per 256 inputs, so a run may pass its deadline by up to one
        // batch.
        for (int batch = 0; batch < 256; ++batch, ++inputs) {
            std::string input = mutatedSeed(random, seeds);
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
        }
    }
    std::printf("fuzz: %ld inputs in %.0f s, no failure\n", inputs, seconds);
    return 0;
}
#endif
