// The scene language: words, commands and parameter values.
#include "scene.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace scene {

namespace {

// Turns the text of a scene script into commands and raw parameter values. parseLine passes over
// blank and comment lines, splits the rest with splitInto, finds the first word in the kCommands
// table and checks the number and length of the arguments. What the arguments mean is left to the
// caller, who has parseInt, parseCount, parseFloat and parseValue to convert them. Script text
// quoted in messages goes through excerpt, which escapes and shortens it. The one thing that
// changes between calls is the table position parseLine remembers, which speeds up the search.
struct CommandShape {
    const char* name;
    Op op;
    int minArgs;
    int maxArgs;  // -1: any number
    // For readers only: parseLine quotes it when the count is wrong, but the limits enforced are
    // minArgs and maxArgs, so the three must be changed together.
    const char* usage;
    const char* meaning;
};

// Each name must stand in one row only, or the row found would depend on the command before it. A
// new command that takes a name or a path also needs a case in checkLengths.
const CommandShape kCommands[] = {
    {"class", Op::Class, 0, 0, "class", "make a class with the plug-in's factory"},
    {"use", Op::Use, 1, 1, "use NAME", "make the class set up as NAME the current one"},
    {"setup", Op::Setup, 3, 4, "setup NAME FILE MODULE [NEXT]",
     "Setup, chained after the class set up as NEXT"},
    {"module", Op::Module, 1, 1, "module TEXT", "SetModule"},
    {"params", Op::Params, 0, 0, "params", "PrintParams"},
    {"set", Op::Set, 2, -1, "set PARAM VALUE...", "write through the record's value pointer"},
    {"create", Op::Create, 0, 0, "create", "Create (sorts the list by name)"},
    {"var", Op::Var, 2, 2, "var NAME VALUE", "set a shared engine variable"},
    {"show-var", Op::ShowVar, 1, 1, "show-var NAME", "show a shared engine variable"},
    {"spawn", Op::Spawn, 15, 15, "spawn F0 ... F14 (15 numbers)",
     "CreateCustomDynamic with the instance's 15 floats"},
    {"spawn-at", Op::SpawnAt, 3, 6, "spawn-at X Y Z [DX DY DZ]",
     "the same, from a position and an offset"},
    {"event-at", Op::EventAt, 3, 6, "event-at X Y Z [DX DY DZ]",
     "the same through the world's CreateCustomDynamicEvent"},
    {"fail-effect", Op::FailEffect, 0, 1, "fail-effect [COUNT]",
     "the next COUNT (1) effect calls give no light"},
    {"object", Op::Object, 1, 1, "object NAME", "CreateObj, keeping the instance as NAME"},
    {"delete-object", Op::DeleteObject, 1, 1, "delete-object NAME", "delete the instance"},
    {"refs", Op::Refs, 0, 0, "refs", "show GetRefCount"},
    {"save", Op::Save, 0, 1, "save [PATH]", "Save to the class's file or to PATH"},
    {"backup", Op::Backup, 0, 0, "backup", "Backup"},
    {"apply", Op::Apply, 1, 1, "apply PATH",
     "set the module name and every parameter an autosave file holds"},
    {"delete-class", Op::DeleteClass, 0, 0, "delete-class", "delete the current class"},
    {"static-create", Op::StaticCreate, 0, 16, "static-create [BYTES...]",
     "CreateCustomStatic with a host-owned entity record and data buffer (BYTES first), both "
     "shown"},
    {"load-data", Op::LoadData, 0, 16, "load-data [BYTES...]",
     "the class's LoadData with a host buffer, shown"},
    {"save-data", Op::SaveData, 0, 0, "save-data",
     "the class's SaveData into a host buffer, shown"},
    {"data-size", Op::DataSize, 0, 0, "data-size", "show GetDataSize"},
    {"info", Op::Info, 0, 0, "info", "PrintInfo"},
    {"comments", Op::Comments, 0, 0, "comments", "PrintComments into a file of the host's, shown"},
    {"param-changed", Op::ParamChanged, 1, 1, "param-changed PARAM",
     "ParamChanged with the record PARAM"},
    {"identify", Op::Identify, 1, 1, "identify KIND", "show Identify"},
    {"set-class-id", Op::SetClassId, 1, 1, "set-class-id ID", "SetClassID"},
    {"class-id", Op::ClassId, 0, 0, "class-id", "show GetClassID"},
    {"next", Op::Next, 0, 0, "next", "show GetNext"},
    {"set-next", Op::SetNext, 0, 1, "set-next [NAME]",
     "SetNext to the class set up as NAME (none: null)"},
    {"param-at", Op::ParamAt, 1, 1, "param-at INDEX",
     "GetParam by index: the record's name, kind and text"},
    {"add-ref", Op::AddRef, 0, 0, "add-ref", "AddRef"},
    {"release", Op::Release, 0, 0, "release", "Release"},
    {"object-data", Op::ObjectData, 2, 18, "object-data NAME HOOK [BYTES...]",
     "the object's load, save, load-2 or save-2 data hook with a host buffer (BYTES first), shown"},
    {"object-size", Op::ObjectSize, 1, 1, "object-size NAME",
     "show the object's GetDataSize and GetDataSize_2"},
    {"object-class", Op::ObjectClass, 1, 1, "object-class NAME",
     "show the object's GetClass and GetName"},
};

// The -1 lets splitInto test both digits of an escape before it computes with them.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Must accept the same characters as kBlank marks in ByteClasses, since splitInto uses both. A
// byte that only the table called blank would end a run and then be handled as a backslash.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// What stops a run of plain characters in a word: a blank (outside quotes), or a byte that
// needs a look of its own (a quote, a backslash, a zero byte). One table look-up a byte.
constexpr unsigned char kBlank = 1, kSpecial = 2;
// Entries left at 0 are plain characters, bytes from 0x80 up among them. The index must be cast to
// unsigned char, because a plain char may be negative for those bytes.
struct ByteClasses {
    unsigned char of[256] = {};
    constexpr ByteClasses() {
        of[static_cast<unsigned char>(' ')] = of[static_cast<unsigned char>('\t')] =
            of[static_cast<unsigned char>('\r')] = kBlank;
        of[static_cast<unsigned char>('"')] = of[static_cast<unsigned char>('\\')] = of[0] =
            kSpecial;
    }
};
constexpr ByteClasses kByteClasses;

// Which arguments are names or paths, and how long each may be.
bool checkLengths(const Command& command, std::string& error) {
    // True, with the message set, when the argument is too long. One that was not given passes, so
    // setup's optional fourth needs no test of its own. The size is counted after escapes are
    // resolved: \x41 is one character.
    auto tooLong = [&](std::size_t index, std::size_t limit, const char* what) {
        if (index < command.args.size() && command.args[index].size() > limit) {
            error = std::string(what) + " is longer than " + std::to_string(limit) + " characters";
            return true;
        }
        return false;
    };
    switch (command.op) {
        case Op::Setup:
            return !(tooLong(0, kMaxNameLength, "class name") ||
                     tooLong(1, kMaxPathLength, "file name") ||
                     tooLong(2, kMaxNameLength, "module name") ||
                     tooLong(3, kMaxNameLength, "class name"));
        case Op::Use:
            return !tooLong(0, kMaxNameLength, "class name");
        case Op::Module:
            return !tooLong(0, kMaxNameLength, "module name");
        // Only the parameter's name is bounded here; parseValue has its own limit for a text
        // value.
        case Op::Set:
            return !tooLong(0, kMaxNameLength, "parameter name");
        case Op::Var:
        case Op::ShowVar:
            return !tooLong(0, kMaxPathLength, "variable name");
        case Op::Object:
        case Op::DeleteObject:
        case Op::ObjectData:
        case Op::ObjectSize:
        case Op::ObjectClass:
            return !tooLong(0, kMaxNameLength, "object name");
        case Op::ParamChanged:
            return !tooLong(0, kMaxNameLength, "parameter name");
        case Op::SetNext:
            return !tooLong(0, kMaxNameLength, "class name");
        case Op::Identify:
            return !tooLong(0, kMaxPathLength, "kind name");
        case Op::Save:
        case Op::Apply:
            return !tooLong(0, kMaxPathLength, "file name");
        // Commands without a case pass at any argument length.
        default:
            return true;
    }
}

}  // namespace

const std::vector<CommandForm>& commandForms() {
    // Filled once, on the first call, in the order of kCommands, so a new row there appears here
    // with no further change.
    static const std::vector<CommandForm> forms = [] {
        std::vector<CommandForm> all;
        for (const CommandShape& shape : kCommands) all.push_back({shape.usage, shape.meaning});
        return all;
    }();
    return forms;
}

namespace {

// Splits line into words; with head, the first word goes there and the others into words.
// The strings already in words are written over in place, so that a caller who keeps the
// vector from line to line allocates nothing for words that fit where earlier ones were.
bool splitInto(const std::string& line, std::string* head, std::vector<std::string>& words,
               std::string& error) {
    // With a head, word 0 goes there and word n to words[n - 1]; without one, word n is words[n].
    const std::size_t skip = head != nullptr ? 1 : 0;
    std::size_t count = 0;
    std::size_t i = 0;
    const std::size_t size = line.size();
    while (true) {
        while (i < size && isBlank(line[i])) ++i;
        if (i >= size) {
            // Drops strings left over from a longer earlier line: after 15 arguments, a line with
            // one cuts the vector to 1. The comparison keeps the unsigned subtraction from
            // wrapping when no word was found.
            words.resize(count > skip ? count - skip : 0);
            return true;
        }
        // A string is added only when the reused ones run out. This has to come before the
        // reference below is taken, since growing the vector may move its strings.
        if (count >= skip && count - skip == words.size()) words.emplace_back();
        std::string& word = count < skip ? *head : words[count - skip];
        word.clear();
        bool quoted = false;
        // Remembers that the word had quotes even after they close, so that a quoted text of no
        // characters still counts as an argument.
        bool wasQuoted = false;
        // A word ends at a blank outside quotes, not at a quote, so adjoining pieces join: ab"c
        // d"e is the single word abc de.
        while (i < size && (quoted || !isBlank(line[i]))) {
            // A run of plain characters goes in at once.
            std::size_t run = i;
            // Inside quotes a blank is an ordinary character and does not stop the run.
            const unsigned char stops = quoted ? kSpecial : (kSpecial | kBlank);
            const char* data = line.data();
            while (run < size &&
                   (kByteClasses.of[static_cast<unsigned char>(data[run])] & stops) == 0)
                ++run;
            if (run > i) {
                word.append(line, i, run - i);
                i = run;
                continue;
            }
            // The run was empty, so this byte is a zero byte, a quote or a backslash; a blank
            // outside quotes has already ended the loop.
            char c = line[i];
            // Words are later read as C strings, by strtof and strtoll for instance, and would end
            // early at a zero byte. The \x00 escape is refused below for the same reason.
            if (c == '\0') {
                error = "a zero byte cannot stand in a scene line";
                return false;
            }
            if (c == '"') {
                quoted = !quoted;
                wasQuoted = true;
                ++i;
            } else {  // a backslash
                // Checked first because the escape is told by the byte after the backslash.
                if (i + 1 >= size) {
                    error = "a backslash ends the line";
                    return false;
                }
                char next = line[i + 1];
                if (next == '\\' || next == '"') {
                    word += next;
                    i += 2;
                } else if (next == 'x' && i + 3 < size && hexDigit(line[i + 2]) >= 0 &&
                           hexDigit(line[i + 3]) >= 0) {
                    // Exactly two digits are taken: \x414 gives the byte 0x41 and then a plain 4.
                    char byte =
                        static_cast<char>(hexDigit(line[i + 2]) * 16 + hexDigit(line[i + 3]));
                    if (byte == '\0') {
                        error = "\\x00 cannot stand in a text";
                        return false;
                    }
                    word += byte;
                    i += 4;
                } else {
                    // An \x with fewer than two hex digits after it ends here too, as does a
                    // single backslash in a path such as dir\file; it has to be written dir\\file.
                    error = "unknown escape; expected \\xHH, \\\\ or \\\"";
                    return false;
                }
            }
        }
        // The line ran out inside quotes: a quoted text cannot go on into the next line.
        if (quoted) {
            error = "a quoted text is not closed";
            return false;
        }
        if (!word.empty() || wasQuoted) ++count;
    }
}

}  // namespace

// With no head, the first word is stored in words like the others.
bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
    return splitInto(line, nullptr, words, error);
}

std::size_t shownLength(const std::string& line) {
    // Only spaces and carriage returns are trimmed, in any mix, so a tab at the end still counts.
    // For "params" followed by a space and a carriage return the result is 6.
    std::size_t length = line.size();
    while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == ' ')) --length;
    return length;
}

bool parseLine(const std::string& line, Command& command, bool& empty, std::string& error) {
    empty = false;
    std::size_t first = line.find_first_not_of(" \t\r");
    // A # opens a comment only as the first character after the blanks. Later it is part of a
    // word: in "object #1" the argument is #1.
    if (first == std::string::npos || line[first] == '#') {
        // The command is left as an earlier line set it, so a caller must look at empty before
        // using it, even though the result is true.
        empty = true;
        return true;
    }
    // The first word is the command; the others are split straight into its arguments.
    std::vector<std::string>& words = command.args;
    command.name.clear();
    // The line has a byte that is not a blank, so it has a first word (perhaps "").
    if (!splitInto(line, &command.name, words, error)) return false;
    // Scenes repeat a command line after line: the last one found is tried first.
    static std::size_t lastFound = 0;
    const std::size_t shapes = sizeof kCommands / sizeof kCommands[0];
    for (std::size_t n = 0; n < shapes; ++n) {
        // Starts at the row found last and wraps round, so each row is tried once: from row 3 the
        // search goes on to the end and then takes 0, 1 and 2. The position is shared by all calls
        // without a lock, so parseLine is for one thread at a time.
        std::size_t index = (lastFound + n) % shapes;
        const CommandShape& shape = kCommands[index];
        if (command.name.compare(shape.name) != 0) continue;
        lastFound = index;
        int count = static_cast<int>(words.size());
        // The two commands that take a position and an optional offset need 3 or 6 numbers;
        // minArgs and maxArgs alone would let 4 and 5 through.
        if (count < shape.minArgs || (shape.maxArgs >= 0 && count > shape.maxArgs) ||
            (shape.op == Op::SpawnAt || shape.op == Op::EventAt ? (count != 3 && count != 6)
                                                                : false)) {
            error = "expected '" + std::string(shape.usage) + "', got " + std::to_string(count) +
                    (count == 1 ? " argument" : " arguments");
            return false;
        }
        // Set only once the count fits. After a false return the name and arguments may be the new
        // line's and op still an older one's, so the command must not be run.
        command.op = shape.op;
        return checkLengths(command, error);
    }
    error = "unknown command '" + excerpt(command.name) + "'";
    return false;
}

bool parseFloat(const std::string& word, float& value) {
    if (word.empty()) return false;
    // A whole number of up to seven digits is a float exactly: no need for the general parser.
    std::size_t sign = word[0] == '-' ? 1 : 0;
    // The largest such number, 9999999, is below 2^24 (16777216), up to which a float holds each
    // whole number exactly. A lone minus sign fails the first test and is refused by the general
    // parser.
    if (word.size() > sign && word.size() - sign <= 7) {
        int32_t whole = 0;
        std::size_t i = sign;
        while (i < word.size() && word[i] >= '0' && word[i] <= '9')
            whole = whole * 10 + (word[i++] - '0');
        // Reached before the end of the word when something other than a digit turns up, as in
        // 1.5, which then goes to strtof.
        if (i == word.size()) {
            // The sign is applied to the float, not to the integer, so that -0 gives negative zero
            // as strtof would.
            value = sign ? -static_cast<float>(whole) : static_cast<float>(whole);
            return true;
        }
    }
    errno = 0;
    char* end = nullptr;
    float parsed = std::strtof(word.c_str(), &end);
    // The whole word must be used up: 1.5x is refused although strtof reads 1.5 from it.
    if (end != word.c_str() + word.size()) return false;
    // ERANGE may also be set for a number too small for a float, so the infinity test is needed:
    // 1e39 is refused, while 1e-50 is accepted as the nearest value strtof gives. On failure value
    // is left untouched.
    if (errno == ERANGE && std::isinf(parsed)) return false;  // too large for a float
    value = parsed;
    return true;
}

namespace {

// Decimal, or hexadecimal after 0x: a leading zero is no octal mark.
bool parseWide(const std::string& word, long long& value) {
    // 24 characters hold any 64-bit number with its sign and 0x; a longer word is refused even if
    // it is only padded with zeros.
    if (word.empty() || word.size() > 24) return false;
    std::size_t sign = (word[0] == '-' || word[0] == '+') ? 1 : 0;
    // At least one character must follow the 0x. A bare 0x is therefore read as decimal, stops at
    // the x and is refused.
    bool hex = word.size() > sign + 2 && word[sign] == '0' &&
               (word[sign + 1] == 'x' || word[sign + 1] == 'X');
    errno = 0;
    char* end = nullptr;
    // The base is always given, since base 0 would read 010 as octal 8; here it is 10.
    long long parsed = std::strtoll(word.c_str(), &end, hex ? 16 : 10);
    if (end != word.c_str() + word.size() || errno == ERANGE) return false;
    value = parsed;
    return true;
}

}  // namespace

bool parseInt(const std::string& word, int32_t& value) {
    long long wide;
    // Checked on the wide value, before narrowing: 0xFFFFFFFF is 4294967295 and is refused rather
    // than becoming -1.
    if (!parseWide(word, wide) || wide < INT32_MIN || wide > INT32_MAX) return false;
    value = static_cast<int32_t>(wide);
    return true;
}

bool parseCount(const std::string& word, int32_t& value) {
    // value is written before the sign is looked at, so for -1 the result is false but value holds
    // -1.
    return parseInt(word, value) && value >= 0;
}

namespace {

// Appends the bytes of each word's value; false with a message at the first that does not parse.
template <typename Number>
bool appendNumbers(const std::vector<std::string>& words,
                   bool (*parse)(const std::string&, Number&), const char* complaint,
                   std::vector<unsigned char>& bytes, std::string& error) {
    for (const std::string& word : words) {
        Number value;
        if (!parse(word, value)) {
            error = "'" + excerpt(word) + "' " + complaint;
            return false;
        }
        // The value is copied as it lies in the host's memory, in its own byte order: three 32-bit
        // integers append 12 bytes.
        const auto* start = reinterpret_cast<const unsigned char*>(&value);
        bytes.insert(bytes.end(), start, start + sizeof value);
    }
    return true;
}

}  // namespace

// Must cover the same kinds as the branches of parseValue, which refuses all others.
bool settableFromText(int32_t kind) { return kind >= 1 && kind <= 12; }

bool parseValue(int32_t kind, const std::vector<std::string>& words, std::size_t currentLength,
                std::vector<unsigned char>& bytes, std::string& error) {
    // Lets a caller reuse the vector. After a false return it may hold part of a value: if the
    // third of three floats is bad, the 8 bytes of the first two are there.
    bytes.clear();
    auto expectCount = [&](std::size_t count, const char* what) {
        if (words.size() == count) return true;
        error = "expected " + std::to_string(count) + " " + what + (count == 1 ? "" : "s") +
                ", got " + std::to_string(words.size());
        return false;
    };
    auto append = [&](const void* data, std::size_t size) {
        const auto* start = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), start, start + size);
    };
    if (kind == 1) {  // string: one word, no longer than the text it replaces
        if (!expectCount(1, "text")) return false;
        // Over a text of 3 characters, xy is accepted and abcd is refused.
        if (words[0].size() > currentLength) {
            error = "a text may not grow: its room is unknown to the host (at most " +
                    std::to_string(currentLength) + " characters here)";
            return false;
        }
        // The closing zero is copied too: xy gives 3 bytes, which fit in the 4 that a text of 3
        // characters takes up with its own zero.
        append(words[0].c_str(), words[0].size() + 1);
        return true;
    }
    // Kinds 9 to 12 hold 2 to 5 integers, so kind 10 wants 10 - 7 = 3. The count is checked first,
    // so a wrong number of words is reported before a malformed one.
    if (kind == 2 || (kind >= 9 && kind <= 12))
        return expectCount(kind == 2 ? 1 : static_cast<std::size_t>(kind - 7), "integer") &&
               appendNumbers<int32_t>(words, parseInt, "is not a 32-bit integer", bytes, error);
    // Kinds 5 to 8 hold 2 to 5 floats in the same way: kind 6 wants 6 - 3 = 3, which gives 12
    // bytes.
    if (kind == 3 || (kind >= 5 && kind <= 8))
        return expectCount(kind == 3 ? 1 : static_cast<std::size_t>(kind - 3), "number") &&
               appendNumbers<float>(words, parseFloat, "is not a number that fits a float", bytes,
                                    error);
    if (kind == 4) {  // colour: four bytes, most significant first, or one 32-bit number
        uint32_t color = 0;
        if (words.size() == 4) {
            for (const std::string& word : words) {
                int32_t part;
                if (!parseInt(word, part) || part < 0 || part > 255) {
                    error = "'" + excerpt(word) + "' is not a colour byte 0 to 255";
                    return false;
                }
                // Each byte pushes the earlier ones up by 8 bits: 255 128 0 0 becomes 0xFF800000,
                // the same colour as that number given as one word.
                color = (color << 8) | static_cast<uint32_t>(part);
            }
        } else if (words.size() == 1) {
            long long wide;
            // Read as a wide number because parseInt would refuse colours above 0x7FFFFFFF, such
            // as 0xFF800000.
            if (!parseWide(words[0], wide) || wide < 0 || wide > 0xFFFFFFFFLL) {
                error = "'" + excerpt(words[0]) + "' is not a 32-bit colour";
                return false;
            }
            color = static_cast<uint32_t>(wide);
        } else {
            error =
                "expected 4 colour bytes or one 32-bit colour, got " + std::to_string(words.size());
            return false;
        }
        // Stored as one 32-bit number in the host's byte order, so on a little-endian machine the
        // byte given last comes first in memory.
        append(&color, sizeof color);
        return true;
    }
    error = "a parameter of kind " + std::to_string(kind) + " cannot be set from text";
    return false;
}

void appendEscaped(std::string& out, const char* data, std::size_t size, bool backslashes) {
    // A small adapter that gives the string a put call for escapeInto to write through. It
    // appends, so what out already holds stays in front.
    struct ToString {
        std::string& out;
        void put(const char* bytes, std::size_t count) { out.append(bytes, count); }
    } sink{out};
    escapeInto(sink, data, size, backslashes);
}

namespace {

std::string escapeText(const std::string& text, bool backslashes) {
    std::string shown;
    appendEscaped(shown, text.data(), text.size(), backslashes);
    return shown;
}

}  // namespace

std::string escape(const std::string& text) { return escapeText(text, true); }
std::string excerpt(const std::string& text) {
    constexpr std::size_t kLongest = 80;
    // The length is measured and cut before escaping, so no escape is split, and the result may be
    // longer than 80 characters. A text of 80 is shown whole; one of 81 loses its last character
    // and gets the dots.
    if (text.size() <= kLongest) return escape(text);
    return escape(text.substr(0, kLongest)) + "...";
}
std::string escapeControls(const std::string& text) { return escapeText(text, false); }

}  // namespace scene
