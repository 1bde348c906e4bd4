// The parameter record: its value text for every kind, its name, and its formatter call.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "rokQModule.h"
#include "test_support.h"

namespace {

// The buffer starts with no terminator in it, so even an empty text is right only if GetValueText
// writes the ending zero itself.
std::string textOf(rokParam& record) {
    char out[ROK_VALUE_TEXT_SIZE];
    std::memset(out, 'x', sizeof out);  // an earlier text must never show through
    record.GetValueText(out);
    return out;
}

// The extra word is -1 here, which for PARAM_CUSTOMTEXT means that there is no formatter to call.
std::string textOf(int32_t kind, void* value) {
    rokParam record("p", kind, value, -1);
    return textOf(record);
}

TEST(ParamText, ScalarKinds) {
    int32_t thousand = 1000, minusFive = -5;
    float twenty = 20.0f, minusOne = -1.0f, tenth = 0.1f, third = 1.0f / 3.0f;
    uint32_t white = 0xFFFFFFFFu, mixed = 0x11223344u, black = 0, red = 0xFF000000u;
    char word[] = "lights", empty[] = "";
    EXPECT_EQ(textOf(PARAM_INT, &thousand), "1000");
    EXPECT_EQ(textOf(PARAM_INT, &minusFive), "-5");
    EXPECT_EQ(textOf(PARAM_FLOAT, &twenty), "20.00000");
    EXPECT_EQ(textOf(PARAM_FLOAT, &minusOne), "-1.00000");
    // A scalar float has five decimals, so the small excess of 0.1f over one tenth is rounded
    // away.
    EXPECT_EQ(textOf(PARAM_FLOAT, &tenth), "0.10000");
    EXPECT_EQ(textOf(PARAM_FLOAT, &third), "0.33333");
    EXPECT_EQ(textOf(PARAM_COLOR, &white), "255 255 255 255");
    // The highest byte comes first: 0x11, 0x22, 0x33 and 0x44 give 17, 34, 51 and 68.
    EXPECT_EQ(textOf(PARAM_COLOR, &mixed), "17 34 51 68");
    EXPECT_EQ(textOf(PARAM_COLOR, &black), "0 0 0 0");
    EXPECT_EQ(textOf(PARAM_COLOR, &red), "255 0 0 0");
    EXPECT_EQ(textOf(PARAM_STRING, word), "lights");
    EXPECT_EQ(textOf(PARAM_STRING, empty), "");
}

TEST(ParamText, VectorKindsJoinElementsWithSingleBlanks) {
    float floats[5] = {1.0f, 2.5f, -3.25f, 0.0f, 100.0f};
    float zeros[5] = {};
    int32_t ints[5] = {1, -2, 30, 7, 8};
    int32_t pair[2] = {7, 8};
    // The kind alone decides how many elements are read, so one array of five serves the shorter
    // kinds too. Vector elements have two decimals where a scalar has five.
    EXPECT_EQ(textOf(PARAM_FLOAT2, floats), "1.00 2.50");
    EXPECT_EQ(textOf(PARAM_FLOAT3, floats), "1.00 2.50 -3.25");
    EXPECT_EQ(textOf(PARAM_FLOAT4, floats), "1.00 2.50 -3.25 0.00");
    EXPECT_EQ(textOf(PARAM_FLOAT5, zeros), "0.00 0.00 0.00 0.00 0.00");
    EXPECT_EQ(textOf(PARAM_INT2, pair), "7 8");
    EXPECT_EQ(textOf(PARAM_INT3, ints), "1 -2 30");
    EXPECT_EQ(textOf(PARAM_INT4, ints), "1 -2 30 7");
    EXPECT_EQ(textOf(PARAM_INT5, ints), "1 -2 30 7 8");
}

// The text of every kind is byte for byte what one snprintf of its format gives, over the
// edge values of each: the library writes some of them without printf.
TEST(ParamText, EveryKindMatchesPrintfOverEdgeValues) {
    // The values sit where the number of digits changes (9 and 10, 99 and 100, 999999999 and
    // 1000000000) and at both ends of the range. The lowest value has no positive counterpart,
    // which breaks a conversion that negates first.
    const int32_t ints[] = {0,
                            1,
                            -1,
                            9,
                            10,
                            -10,
                            99,
                            100,
                            12345,
                            -99999,
                            999999999,
                            1000000000,
                            std::numeric_limits<int32_t>::max(),
                            std::numeric_limits<int32_t>::min(),
                            std::numeric_limits<int32_t>::min() + 1};
    // Several values lie close to a rounding boundary, where the float actually stored decides the
    // result: 2.675f is slightly below 2.675 and prints as 2.67, and 99999.995f is stored as
    // 99999.9921875 and prints as 99999.99. Negative zero must keep its sign, and the infinities
    // have no digits at all.
    const float floats[] = {0.0f,
                            -0.0f,
                            0.005f,
                            0.015f,
                            -0.004999f,
                            1.0f / 3.0f,
                            2.675f,
                            99999.995f,
                            1e-6f,
                            123456789.0f,
                            std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    // Bytes of 0x80 and above must print as 128 to 255; a signed shift or a signed char would make
    // them negative.
    const uint32_t colors[] = {0u,          0xFFFFFFFFu, 0x80000000u, 0x7F7F7F7Fu,
                               0x01020304u, 0xFF00FF00u, 0x0A09630Bu};
    // Gives the reference text. The longest line asked of it, five elements at the float limits,
    // is 215 characters, so snprintf cuts nothing here.
    auto printed = [](const char* format, auto... values) {
        char text[ROK_VALUE_TEXT_SIZE];
        std::snprintf(text, sizeof text, format, values...);
        return std::string(text);
    };
    for (int32_t value : ints) {
        int32_t v = value;
        EXPECT_EQ(textOf(PARAM_INT, &v), printed("%d", v));
        for (int32_t count = 2; count <= 5; ++count) {
            // Negating the lowest int32_t directly would be undefined behaviour. The unsigned
            // subtraction is defined and gives the lowest value again.
            const auto negated =
                static_cast<int32_t>(0u - static_cast<uint32_t>(v));  // wraps at the lowest
            int32_t vector[5] = {v, negated, v / 7, 0, v};
            std::string expected =
                printed("%d %d %d %d %d", vector[0], vector[1], vector[2], vector[3], vector[4]);
            std::size_t cut = 0;
            // Finds the blank that follows element number count. For the value 1 the full text is
            // "1 -1 0 0 1"; with a count of 2 the blanks at 1 and then 4 are found, and the first
            // four characters "1 -1" remain. With a count of 5 there is no fifth blank, find
            // returns npos, and substr keeps the whole text.
            for (int32_t i = 0; i < count; ++i) cut = expected.find(' ', cut + (i > 0 ? 1 : 0));
            // Relies on PARAM_INT2 to PARAM_INT5 being consecutive numbers; another kind placed
            // between them would break this sum.
            EXPECT_EQ(textOf(PARAM_INT2 + count - 2, vector), expected.substr(0, cut)) << count;
        }
    }
    for (float value : floats) {
        float v = value;
        EXPECT_EQ(textOf(PARAM_FLOAT, &v), printed("%.5f", double(v)));
        // The negated second element puts both signs of each edge value into one text.
        float vector[5] = {v, -v, v, v, v};
        EXPECT_EQ(textOf(PARAM_FLOAT5, vector),
                  printed("%.2f %.2f %.2f %.2f %.2f", double(v), double(-v), double(v), double(v),
                          double(v)));
    }
    for (uint32_t value : colors) {
        uint32_t v = value;
        EXPECT_EQ(textOf(PARAM_COLOR, &v),
                  printed("%d %d %d %d", int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF),
                          int(v & 0xFF)));
    }
}

TEST(ParamText, HugeVectorElementsKeepTheirWholeText) {
    float huge[5];
    int32_t lowest[5];
    for (int i = 0; i < 5; ++i) {
        huge[i] = -std::numeric_limits<float>::max();
        lowest[i] = std::numeric_limits<int32_t>::min();
    }
    // One element is 43 characters, so five of them with four blanks make 219, which still fits
    // the 256-byte buffer with its terminator.
    std::string one = "-340282346638528859811704183484516925440.00";
    EXPECT_EQ(textOf(PARAM_FLOAT5, huge), one + " " + one + " " + one + " " + one + " " + one);
    EXPECT_EQ(textOf(PARAM_INT5, lowest),
              "-2147483648 -2147483648 -2147483648 -2147483648 -2147483648");
}

TEST(ParamText, KindsWithoutRuleGiveEmptyText) {
    int32_t value = 42;
    // The value pointer is good in these cases, so the empty text comes from the kind alone,
    // including numbers outside the known kinds.
    for (int32_t kind : {int32_t{PARAM_NOTEXT}, 0, -1, 15, 1000})
        EXPECT_EQ(textOf(kind, &value), "") << kind;
}

TEST(ParamText, RecordBoundToNothingHasNoText) {
    // Walks the kinds by number, which relies on the numeric order from PARAM_STRING to
    // PARAM_NOTEXT. A null value must be noticed before any kind reads through it.
    for (int32_t kind = PARAM_STRING; kind <= PARAM_NOTEXT; ++kind)
        EXPECT_EQ(textOf(kind, nullptr), "") << kind;
}

TEST(ParamText, OverlongStringIsCutToTheBuffer) {
    std::string longText(1000, 's');
    rokParam record("long", &longText[0], -1);
    // The 16 extra bytes are a guard area: they keep their '#' unless the library writes past the
    // size it is meant to respect.
    char out[ROK_VALUE_TEXT_SIZE + 16];
    std::memset(out, '#', sizeof out);
    record.GetValueText(out);
    EXPECT_EQ(std::string(out), std::string(255, 's'));
    EXPECT_EQ(out[ROK_VALUE_TEXT_SIZE], '#') << "written past the 256-byte buffer";
}

TEST(ParamText, TextFollowsTheBoundField) {
    int32_t bound = 1;
    // The record keeps the address of the field and not its value, so each call formats what the
    // field holds at that moment.
    rokParam record("n", &bound, -1);
    EXPECT_EQ(textOf(record), "1");
    bound = 2;
    EXPECT_EQ(textOf(record), "2");
}

// What the last formatter call received. It is global because a formatter is a plain function with
// no argument to carry a test's own data.
struct FormatterCall {
    int count = 0;
    char* out = nullptr;
    void* value = nullptr;
    int32_t mode = 0;
} formatterCall;

void recordingFormatter(char* out, void* value, int32_t mode) {
    ++formatterCall.count;
    formatterCall.out = out;
    formatterCall.value = value;
    formatterCall.mode = mode;
    std::snprintf(out, ROK_VALUE_TEXT_SIZE, "custom %d", *static_cast<int32_t*>(value));
}

TEST(ParamText, CustomKindCallsItsFormatterOnceWithOutValueAndTwo) {
    int32_t bound = 9;
    // For this kind the extra word is the formatter's address, cast to an integer; GetValueText
    // turns it back into a function and calls it.
    rokParam record("c", PARAM_CUSTOMTEXT, &bound, reinterpret_cast<intptr_t>(&recordingFormatter));
    // Clears what an earlier call may have left, so that the count of 1 belongs to this test.
    formatterCall = FormatterCall{};
    char out[ROK_VALUE_TEXT_SIZE];
    record.GetValueText(out);
    EXPECT_EQ(formatterCall.count, 1);
    // Checked only for null, not against out, because the formatter may be given a buffer other
    // than the caller's.
    EXPECT_NE(formatterCall.out, nullptr);
    EXPECT_EQ(formatterCall.value, &bound);
    EXPECT_EQ(formatterCall.mode, 2);
    EXPECT_STREQ(out, "custom 9");
}

// A formatter that writes far more than the caller's 256 bytes, and one that appends.
void longFormatter(char* out, void*, int32_t) {
    // Writes 301 bytes with the terminator. The caller's guard bytes can survive this only if the
    // formatter works in a larger buffer and the result is cut when copied back.
    std::memset(out, 'w', 300);
    out[300] = '\0';
}
// Needs a terminated text to append to, so it shows whether the caller's text was placed in the
// formatter's buffer beforehand.
void appendingFormatter(char* out, void*, int32_t) { std::strcat(out, "+tail"); }

TEST(ParamText, CustomTextIsCutTo255AndSeesTheCallersText) {
    int32_t bound = 0;
    rokParam longText("c", PARAM_CUSTOMTEXT, &bound, reinterpret_cast<intptr_t>(&longFormatter));
    char out[ROK_VALUE_TEXT_SIZE + 16];
    std::memset(out, '#', sizeof out);
    longText.GetValueText(out);
    EXPECT_EQ(std::string(out), std::string(255, 'w'));
    EXPECT_EQ(std::string(out + ROK_VALUE_TEXT_SIZE, 16), std::string(16, '#'))
        << "written past the buffer";

    rokParam appending("c", PARAM_CUSTOMTEXT, &bound,
                       reinterpret_cast<intptr_t>(&appendingFormatter));
    std::strcpy(out, "head");
    appending.GetValueText(out);
    EXPECT_STREQ(out, "head+tail");
    // All 256 bytes are 'x' with no terminator among them. The first 255 are kept as the text, so
    // the appended "+tail" falls entirely beyond the cut.
    std::memset(out, 'x', ROK_VALUE_TEXT_SIZE);  // an unterminated caller's buffer
    appending.GetValueText(out);
    EXPECT_EQ(std::string(out), std::string(255, 'x')) << "cut to 255, never read past 256";
}

TEST(ParamText, CustomKindWithoutFormatterGivesEmptyText) {
    int32_t bound = 9;
    // The extra word is -1 here and 0 in the next record. Both must be recognised as no formatter,
    // because calling either as an address would crash.
    EXPECT_EQ(textOf(PARAM_CUSTOMTEXT, &bound), "");
    rokParam none("c", PARAM_CUSTOMTEXT, &bound, 0);
    EXPECT_EQ(textOf(none), "");
}

TEST(ParamRecord, ConstructorsStoreNameKindValueAndExtra) {
    int32_t i = 0;
    float f = 0;
    uint32_t c = 0;
    char s[] = "";
    // The pointer's type selects the kind: a uint32_t field becomes a colour, not an integer. A
    // field that needs another kind must use the constructor that takes the kind.
    rokParam ints("i", &i, -1), floats("f", &f, 5), colors("c", &c, -1), strings("s", s, -1);
    EXPECT_EQ(ints.kind, PARAM_INT);
    EXPECT_EQ(floats.kind, PARAM_FLOAT);
    EXPECT_EQ(colors.kind, PARAM_COLOR);
    EXPECT_EQ(strings.kind, PARAM_STRING);
    EXPECT_EQ(floats.value, &f);
    EXPECT_EQ(floats.extra, 5);
    EXPECT_EQ(ints.extra, -1);
    EXPECT_STREQ(colors.name, "c");
}

TEST(ParamRecord, NamesUpTo63CharactersAreHeldWholeLongerOnesAreCut) {
    int32_t value = 0;
    std::string exact(63, 'n'), longer(200, 'm');
    qvKernel_ClearConsole();
    rokParam whole(exact.c_str(), &value, -1);
    EXPECT_STREQ(qvKernel_ConsoleText(), "") << "a name that fits is no news";
    rokParam cut(longer.c_str(), &value, -1);
    EXPECT_EQ(std::string(whole.name), exact);
    EXPECT_EQ(std::string(cut.name), std::string(63, 'm'));
    EXPECT_EQ(cut.kind, PARAM_INT) << "the cut name overran into the kind";
    // Only the console can tell the cut name from one of 63 characters, and from which length.
    EXPECT_EQ(std::string(qvKernel_ConsoleText()),
              "\nparameter name of 200 characters cut to 63: '" + std::string(63, 'm') + "'");
}

}  // namespace
