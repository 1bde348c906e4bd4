// The float value texts against the C runtime's printf: "%.5f" over every float, all 2^32 bit
// patterns, and "%.2f" float vectors over ten million random patterns and the edge values.
// Linux builds only, where the library writes floats without printf; the work is split
// across one thread per core (ROK_SWEEP_THREADS chooses how many).
//
// printf's "%.5f" is the value rounded correctly, so its text can only grow or stay as the
// value grows: when two floats print the same text, so does every float between them. The
// sweep calls snprintf on the first and the last float of each run of equal texts and holds
// the library's text of every float in the run to it. A negative float's text is that of its
// magnitude with a minus in front (printf writes the sign, then the magnitude, rounded to
// nearest either way), checked against snprintf itself on every 64th negative pattern.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "rokQModule.h"
#include "test_support.h"

namespace {

unsigned sweepThreads() {
    const char* chosen = std::getenv("ROK_SWEEP_THREADS");
    if (chosen != nullptr && std::atoi(chosen) > 0) return static_cast<unsigned>(std::atoi(chosen));
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 2;
}

float floatOf(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// What went wrong, first few kept: a pattern, the library's text and printf's.
struct Mismatches {
    std::mutex lock;
    std::atomic<uint64_t> count{0};
    std::vector<std::string> examples;

    void add(const std::string& what, const char* library, const char* printed) {
        if (count.fetch_add(1) >= 10) return;
        std::lock_guard<std::mutex> hold(lock);
        examples.push_back(what + ": library '" + library + "', printf '" + printed + "'");
    }
    std::string report() {
        std::string all;
        for (const std::string& example : examples) all += example + "\n";
        return all;
    }
};

std::string hex(uint32_t bits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(bits));
    return text;
}

// Runs body(first, last) over [0, end) in blocks handed out to the threads in turn.
template <typename Body>
void inParallel(uint64_t end, uint64_t block, Body body) {
    std::atomic<uint64_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < sweepThreads(); ++t) {
        threads.emplace_back([&] {
            for (uint64_t first = next.fetch_add(block); first < end; first = next.fetch_add(block))
                body(first, first + block < end ? first + block : end);
        });
    }
    for (std::thread& thread : threads) thread.join();
}

// The library's text of the float with these bits.
struct FloatText {
    float field = 0.0f;
    rokParam record{"p", PARAM_FLOAT, &field, -1};
    char text[ROK_VALUE_TEXT_SIZE];

    const char* of(uint32_t bits) {
        field = floatOf(bits);
        record.GetValueText(text);
        return text;
    }
};

void printed5(char* out, uint32_t bits) {
    std::snprintf(out, ROK_VALUE_TEXT_SIZE, "%.5f", static_cast<double>(floatOf(bits)));
}

constexpr uint32_t kSign = 0x80000000u;
constexpr uint32_t kInfinity = 0x7F800000u;

// The negative float of magnitude pattern bits against printf's text of the magnitude with a
// minus in front, and on every 64th pattern against printf's own.
void checkNegative(FloatText& library, uint32_t bits, const char* magnitudeText,
                   Mismatches& wrong) {
    char expected[ROK_VALUE_TEXT_SIZE + 1];
    expected[0] = '-';
    std::memcpy(expected + 1, magnitudeText, std::strlen(magnitudeText) + 1);
    const char* text = library.of(bits | kSign);
    if (std::strcmp(text, expected) != 0 || (bits & 63u) == 0) {
        printed5(expected, bits | kSign);
        if (std::strcmp(text, expected) != 0) wrong.add(hex(bits | kSign), text, expected);
    }
}

// The floats of magnitude patterns [first, last), both signs, by runs of equal texts.
void sweepBlock(uint32_t first, uint32_t last, Mismatches& wrong) {
    FloatText library;
    char run[ROK_VALUE_TEXT_SIZE];  // printf's text of the run's first float
    char other[ROK_VALUE_TEXT_SIZE];
    bool inRun = false;
    uint32_t previous = first;
    for (uint32_t bits = first; bits < last; ++bits) {
        const char* text = library.of(bits);
        if (bits >= kInfinity) {
            // Infinity and the NaNs: no order among them, each against printf.
            printed5(run, bits);
            if (std::strcmp(text, run) != 0) wrong.add(hex(bits), text, run);
        } else if (!inRun || std::strcmp(text, run) != 0) {
            // A new text: the run before must end in printf's text, and this one begin it.
            if (inRun && previous != bits - 1) {
                printed5(other, bits - 1);
                if (std::strcmp(other, run) != 0) wrong.add(hex(bits - 1), run, other);
            }
            printed5(run, bits);
            if (std::strcmp(text, run) != 0) wrong.add(hex(bits), text, run);
            inRun = true;
            previous = bits;
        }
        checkNegative(library, bits, run, wrong);
    }
    // The last run ends inside the block: printf's text there too.
    if (inRun && previous != last - 1 && last - 1 < kInfinity) {
        printed5(other, last - 1);
        if (std::strcmp(other, run) != 0) wrong.add(hex(last - 1), run, other);
    }
}

TEST(FloatTextSweep, EveryFloatMatchesPrintfToFiveDecimals) {
    Mismatches wrong;
    inParallel(uint64_t{1} << 31, uint64_t{1} << 20, [&](uint64_t first, uint64_t last) {
        sweepBlock(static_cast<uint32_t>(first), static_cast<uint32_t>(last), wrong);
    });
    EXPECT_EQ(wrong.count.load(), 0u) << wrong.report();
}

// Float vectors of every length against one snprintf of their format.
void checkVector(const float* elements, Mismatches& wrong) {
    static const char* const formats[] = {"%.2f %.2f", "%.2f %.2f %.2f", "%.2f %.2f %.2f %.2f",
                                          "%.2f %.2f %.2f %.2f %.2f"};
    float field[5];
    std::memcpy(field, elements, sizeof field);
    char text[ROK_VALUE_TEXT_SIZE];
    char printed[ROK_VALUE_TEXT_SIZE];
    for (int32_t count = 2; count <= 5; ++count) {
        rokParam record("p", PARAM_FLOAT2 + count - 2, field, -1);
        record.GetValueText(text);
        // Unused arguments past the format's are read by nobody.
        std::snprintf(printed, sizeof printed, formats[count - 2], double(field[0]),
                      double(field[1]), double(field[2]), double(field[3]), double(field[4]));
        if (std::strcmp(text, printed) != 0) {
            std::string what = "vector";
            for (int32_t i = 0; i < count; ++i) {
                uint32_t bits;
                std::memcpy(&bits, &field[i], sizeof bits);
                what += " " + hex(bits);
            }
            wrong.add(what, text, printed);
        }
    }
}

// The floats at which "%.2f" texts change or are spelt apart: zeros, the smallest and largest,
// infinities, NaNs with payloads, and the floats nearest each half hundredth from 0 to 10.
std::vector<uint32_t> edgePatterns() {
    std::vector<uint32_t> edges = {0x00000000u, 0x00000001u, 0x007FFFFFu, 0x00800000u,
                                   0x7F7FFFFFu, 0x7F800000u, 0x7F800001u, 0x7FC00000u,
                                   0x7FFFFFFFu, 0x3F800000u, 0x4B000000u, 0x4B7FFFFFu};
    for (int half = 1; half < 2000; half += 2) {
        const float boundary = static_cast<float>(half) / 200.0f;
        uint32_t bits;
        std::memcpy(&bits, &boundary, sizeof bits);
        for (uint32_t near = bits - 2; near <= bits + 2; ++near) edges.push_back(near);
    }
    const std::size_t positives = edges.size();
    for (std::size_t i = 0; i < positives; ++i) edges.push_back(edges[i] | kSign);
    return edges;
}

TEST(FloatTextSweep, FloatVectorsMatchPrintfToTwoDecimalsOverTenMillionPatterns) {
    Mismatches wrong;
    const std::vector<uint32_t> edges = edgePatterns();
    for (std::size_t i = 0; i < edges.size(); ++i) {
        float vector[5];
        for (std::size_t k = 0; k < 5; ++k) vector[k] = floatOf(edges[(i + k * 7) % edges.size()]);
        checkVector(vector, wrong);
    }
    // Ten million random patterns, five to a vector, each block from a seed of its own.
    constexpr uint64_t kVectors = 2000000;
    inParallel(kVectors, 1u << 14, [&](uint64_t first, uint64_t last) {
        std::mt19937 random(static_cast<uint32_t>(first));
        for (uint64_t i = first; i < last; ++i) {
            float vector[5];
            for (float& element : vector) element = floatOf(static_cast<uint32_t>(random()));
            checkVector(vector, wrong);
        }
    });
    EXPECT_EQ(wrong.count.load(), 0u) << wrong.report();
}

}  // namespace
