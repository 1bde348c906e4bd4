// The scene's lines and words as views: lines read in blocks come out as getline gives them,
// words are views of the line unless they had to be unescaped, and a long word is judged as
// a short one would be.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "scene/lines.h"
#include "scene/words.h"

namespace {

std::vector<std::string> getlineLines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::vector<std::string> readerLines(const std::string& text) {
    std::istringstream in(text);
    scene::LineReader reader(in);
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.next(line)) lines.emplace_back(line);
    EXPECT_FALSE(reader.bad());
    return lines;
}

TEST(SceneLines, AreTheLinesGetlineGives) {
    const std::size_t block = scene::LineReader::kBlock;
    std::string manyShort;  // lines that cross block ends at every offset
    for (int i = 0; manyShort.size() < 3 * block; ++i)
        manyShort += "spawn-at " + std::to_string(i) + " 0 " + std::to_string(i % 97) + "\n";
    const std::string texts[] = {
        "",
        "\n",
        "a",
        "a\n",
        "a\n\n",
        "\n\nb",
        "x\r\ny\r\n",
        std::string(block - 1, 'w') + "\n" + std::string(block, 'v') + "\nlast",
        std::string(3 * block + 5, 'w') + "\ntail",
        "head\n" + std::string(5 * block, 'q'),
        manyShort,
        manyShort + "unbroken end",
    };
    for (const std::string& text : texts)
        EXPECT_EQ(readerLines(text), getlineLines(text)) << "a text of " << text.size() << " bytes";
}

struct SplitCase {
    const char* line;
    std::vector<std::string> words;
    std::vector<bool> views;  // whether each word is a view of the line itself
};

TEST(SceneWords, PlainWordsAreViewsOfTheLineAndOthersAreUnescaped) {
    const std::string escaped40 = R"("a b\x41\x42\\\" c d e f g h i j k l m n")";
    std::string manyEscaped;  // more unescaped bytes than any first room of the buffer
    std::vector<std::string> manyWords;
    for (int i = 0; i < 60; ++i) {
        manyEscaped += escaped40 + " ";
        manyWords.emplace_back("a bAB\\\" c d e f g h i j k l m n");
    }
    const SplitCase cases[] = {
        {"spawn-at 1 2 3", {"spawn-at", "1", "2", "3"}, {true, true, true, true}},
        {"  \tset label \"a b\"  ", {"set", "label", "a b"}, {true, true, true}},
        {"x \"\" y", {"x", "", "y"}, {true, true, true}},
        {R"(var \xF2_id 7)", {"var", "\xF2_id", "7"}, {true, false, true}},
        {R"(x a"b c"d "e"f \\)", {"x", "ab cd", "ef", "\\"}, {true, false, false, false}},
        {R"(set "q\"" end)", {"set", "q\"", "end"}, {true, false, true}},
    };
    scene::LineWords split;  // one for every case: each split starts afresh
    std::string error;
    for (const SplitCase& each : cases) {
        const std::string line = each.line;
        ASSERT_TRUE(scene::splitWords(line, split, error)) << line << ": " << error;
        ASSERT_EQ(split.words.size(), each.words.size()) << line;
        for (std::size_t i = 0; i < each.words.size(); ++i) {
            EXPECT_EQ(std::string(split.words[i]), each.words[i]) << line << ", word " << i;
            const bool inLine = split.words[i].data() >= line.data() &&
                                split.words[i].data() <= line.data() + line.size();
            EXPECT_EQ(inLine, each.views[i]) << line << ", word " << i;
        }
    }
    // Every unescaped word of a long line stays whole while the later ones are unescaped.
    ASSERT_TRUE(scene::splitWords(manyEscaped, split, error)) << error;
    ASSERT_EQ(split.words.size(), manyWords.size());
    for (std::size_t i = 0; i < manyWords.size(); ++i)
        EXPECT_EQ(std::string(split.words[i]), manyWords[i]) << "word " << i;
}

TEST(SceneWords, BrokenLinesGiveTheirMessages) {
    const std::pair<const char*, const char*> cases[] = {
        {"set \"open", "a quoted text is not closed"},
        {"set a\\", "a backslash ends the line"},
        {"set \\q", "unknown escape; expected \\xHH, \\\\ or \\\""},
        {"set \\x00", "\\x00 cannot stand in a text"},
    };
    scene::LineWords split;
    for (const auto& each : cases) {
        std::string error;
        EXPECT_FALSE(scene::splitWords(each.first, split, error)) << each.first;
        EXPECT_EQ(error, each.second) << each.first;
    }
    std::string error;
    EXPECT_FALSE(scene::splitWords(std::string_view("a\0b", 3), split, error));
    EXPECT_EQ(error, "a zero byte cannot stand in a scene line");
}

// A long word is read as the C parser reads it, whatever its length: those it accepts, and
// those refused without a copy of their text.
TEST(SceneWords, LongFloatWordsAreReadAsTheCParserReadsThem) {
    const std::string texts[] = {
        "0." + std::string(100, '0') + "1",
        std::string(70, ' ') + "1.5",
        "0x" + std::string(70, '0') + "1p-3",
        "-" + std::string(80, '0') + "2.5e+1",
        "nan(" + std::string(100, 'w') + ")",
        "INFINITY" + std::string(60, ' '),
        std::string(100, '7'),
        std::string(100, 'w'),
        "1" + std::string(100, 'w'),
        std::string(90, '1') + "e",
        "1.5",
        "-12",
        "nan",
    };
    for (const std::string& text : texts) {
        char* end = nullptr;
        const float expected = std::strtof(text.c_str(), &end);
        const bool parses = end == text.c_str() + text.size() && !std::isinf(expected);
        float value = 0;
        ASSERT_EQ(scene::parseFloat(text, value), parses) << text;
        if (!parses) continue;
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(value)) << text;
        } else {
            EXPECT_EQ(value, expected) << text;
        }
    }
}

}  // namespace
