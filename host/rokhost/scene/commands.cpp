// THE table of scene commands, and everything that reads it: the parser's checks, the help
// and the docs' table. Each command is one row here and one handler (handlers.h); nothing
// else in the host names a command.
#include "scene/commands.h"

#include <cstring>

#include "scene/handlers.h"
#include "scene/session.h"

namespace scene {

namespace {

// help [COMMAND]: the usage line and meaning of COMMAND, or of every command, as notes.
bool onHelp(Session& session, const Command& command, std::string& error) {
    // The row of help allows no argument or one, and parseLine has checked that before a handler
    // runs, so past this branch args()[0] exists and is the only argument.
    if (command.args().empty()) {
        // One note for each row, in table order, so a new row shows up here with no change to this
        // code. The text comes from helpLine, which printCommandHelp uses too, so both give the
        // same wording.
        for (const CommandRow& row : commandTable())
            session.transcript.note() << hostWords(helpLine(row));
        return true;
    }
    const CommandRow* row = findCommand(command.args()[0]);
    // The match is exact, case and all: "help Spawn" or "help spa" ends here with an error and
    // prints no note.
    if (row == nullptr) {
        error = "no command '" + excerpt(command.args()[0]) + "' to help with";
        return false;
    }
    session.transcript.note() << hostWords(helpLine(*row));
    return true;
}

// The rows, each: word, argument counts, names and paths among the arguments, whether it
// needs a current class, usage, meaning, the docs' {examples, text[, form]}, handler. A
// handler runs only after its row's checks: the argument count, the lengths of names and
// paths, and a current class where the row needs one.
const CommandRow kCommands[] = {
    {"class",
     {0, 0},
     {},
     Needs::Nothing,
     "class",
     "make a class with the plug-in's factory",
     {"class", "calls `CreateObjClass`; the new class becomes the current one"},
     onClass},
    {"use",
     {1, 1},
     {nameAt(0, "class name")},
     Needs::Nothing,
     "use NAME",
     "make the class set up as NAME the current one",
     {"use tulLamp1", "makes the class set up as NAME the current one"},
     onUse},
    {"setup",
     {3, 4},
     {nameAt(0, "class name"), pathAt(1, "file name"), nameAt(2, "module name"),
      nameAt(3, "class name")},
     Needs::Class,
     "setup NAME FILE MODULE [NEXT]",
     "Setup, chained after the class set up as NEXT",
     {"setup tulLamp1 lights.txt lights",
      "`Setup` with name, autosave path, module name, and the class set up as NEXT as the next "
      "class in the chain (its class ID + 1)"},
     onSetup},
    {"module",
     {1, 1},
     {nameAt(0, "module name")},
     Needs::Class,
     "module TEXT",
     "SetModule",
     {"module \"street lights\"", "`SetModule`"},
     onModule},
    {"params",
     {0, 0},
     {},
     Needs::Class,
     "params",
     "PrintParams",
     {"params", "`PrintParams`"},
     onParams},
    {"set",
     {2, -1},
     {nameAt(0, "parameter name")},
     Needs::Class,
     "set PARAM VALUE...",
     "write through the record's value pointer",
     {"set radius 35",
      "writes through the record's value pointer, parsing the words by the record's kind: one "
      "integer, one float (`nan` allowed), a colour as four bytes most significant first (`set "
      "color 255 255 160 32`) or one number (`set color 0xFFFFFFFF`), 2 to 5 numbers for vectors "
      "(`set offset 1.5 -2 3.25`), one word for a string, which may not grow (the host cannot know "
      "its room)"},
     onSet},
    {"create",
     {0, 0},
     {},
     Needs::Class,
     "create",
     "Create (sorts the list by name)",
     {"create", "`Create` (sorts the list by name)"},
     onCreate},
    {"var",
     {2, 2},
     {pathAt(0, "variable name")},
     Needs::Nothing,
     "var NAME VALUE",
     "set a shared engine variable",
     {"var \\xF2_ExplosionID 7", "sets a shared engine variable"},
     onVar},
    {"show-var",
     {1, 1},
     {pathAt(0, "variable name")},
     Needs::Nothing,
     "show-var NAME",
     "show a shared engine variable",
     {"show-var n_CusReateClassID", "shows a shared engine variable"},
     onShowVar},
    {"spawn",
     {15, 15},
     {},
     Needs::Class,
     "spawn F0 ... F14 (15 numbers)",
     "CreateCustomDynamic with the instance's 15 floats",
     {"spawn 0 1.5 0 0 0 0 0 0 0 0 0 0 100 2 -50",
      "`CreateCustomDynamic` with the instance's 15 floats", "spawn F0 ... F14"},
     onSpawn},
    {"spawn-at",
     {3, 6, 3},
     {},
     Needs::Class,
     "spawn-at X Y Z [DX DY DZ]",
     "the same, from a position and an offset",
     {"spawn-at 0 1.5 0 100 2 -50",
      "the same, with elements 0-2 the position, 12-14 the offset, the rest 0"},
     onSpawnAt},
    {"event-at",
     {3, 6, 3},
     {},
     Needs::Class,
     "event-at X Y Z [DX DY DZ]",
     "the same through the world's CreateCustomDynamicEvent",
     {"event-at -10 0 -60", "the same through the world library's `CreateCustomDynamicEvent`"},
     onEventAt},
    {"fail-effect",
     {0, 1},
     {},
     Needs::Nothing,
     "fail-effect [COUNT]",
     "the next COUNT (1) effect calls give no light",
     {"fail-effect", "the next COUNT (1) effect calls return no light"},
     onFailEffect},
    {"object",
     {1, 1},
     {nameAt(0, "object name")},
     Needs::Class,
     "object NAME",
     "CreateObj, keeping the instance as NAME",
     {"object first", "`CreateObj`, keeping the instance as NAME"},
     onObject},
    {"delete-object",
     {1, 1},
     {nameAt(0, "object name")},
     Needs::Class,
     "delete-object NAME",
     "delete the instance",
     {"delete-object first", "deletes the instance"},
     onDeleteObject},
    {"refs",
     {0, 0},
     {},
     Needs::Class,
     "refs",
     "show GetRefCount",
     {"refs", "shows `GetRefCount`"},
     onRefs},
    {"save",
     {0, 1},
     {pathAt(0, "file name")},
     Needs::Class,
     "save [PATH]",
     "Save to the class's file or to PATH",
     {"save\nsave copy.txt", "`Save` to the class's file or to PATH"},
     onSave},
    {"backup",
     {0, 0},
     {},
     Needs::Class,
     "backup",
     "Backup",
     {"backup", "`Backup`: copies the autosave file to its timestamped name"},
     onBackup},
    {"apply",
     {1, 1},
     {pathAt(0, "file name")},
     Needs::Class,
     "apply PATH",
     "set the module name and every parameter an autosave file holds",
     {"apply lights.txt",
      "reads an autosave file and sets the module name and every parameter it names (the host's "
      "side of the round trip; the library never reads one); parameters whose text only their own "
      "formatter knows are skipped"},
     onApply},
    {"delete-class",
     {0, 0},
     {},
     Needs::Class,
     "delete-class",
     "delete the current class",
     {"delete-class", "deletes the current class (its objects must be deleted first)"},
     onDeleteClass},
    {"static-create",
     {0, 16},
     {},
     Needs::Class,
     "static-create [BYTES...]",
     "CreateCustomStatic with a host-owned entity record and data buffer (BYTES first), both shown",
     {"static-create 1 2 3",
      "`CreateCustomStatic` with an entity record of 16 zero words and a data buffer of the "
      "class's `GetDataSize` bytes (at least 256) that the host owns (BYTES first); shows the "
      "result, the record's words and the buffer's first 16 bytes"},
     onStaticCreate},
    {"load-data",
     {0, 16},
     {},
     Needs::Class,
     "load-data [BYTES...]",
     "the class's LoadData with a host buffer, shown",
     {"load-data 9 8",
      "the class's `LoadData` with the host's buffer (BYTES first), shown afterwards"},
     onLoadData},
    {"save-data",
     {0, 0},
     {},
     Needs::Class,
     "save-data",
     "the class's SaveData into a host buffer, shown",
     {"save-data", "the class's `SaveData` into the host's zeroed buffer, shown afterwards"},
     onSaveData},
    {"data-size",
     {0, 0},
     {},
     Needs::Class,
     "data-size",
     "show GetDataSize",
     {"data-size", "shows `GetDataSize`"},
     onDataSize},
    {"info", {0, 0}, {}, Needs::Class, "info", "PrintInfo", {"info", "`PrintInfo`"}, onInfo},
    {"comments",
     {0, 0},
     {},
     Needs::Class,
     "comments",
     "PrintComments into a file of the host's, shown",
     {"comments", "`PrintComments` into a temporary file of the host's, whose text is shown"},
     onComments},
    {"param-changed",
     {1, 1},
     {nameAt(0, "parameter name")},
     Needs::Class,
     "param-changed PARAM",
     "ParamChanged with the record PARAM",
     {"param-changed radius", "`ParamChanged` with the record named PARAM"},
     onParamChanged},
    {"identify",
     {1, 1},
     {pathAt(0, "kind name")},
     Needs::Class,
     "identify KIND",
     "show Identify",
     {"identify custom", "shows `Identify`"},
     onIdentify},
    {"set-class-id",
     {1, 1},
     {},
     Needs::Class,
     "set-class-id ID",
     "SetClassID",
     {"set-class-id 7", "`SetClassID` (0 is ignored by the framework)"},
     onSetClassId},
    {"class-id",
     {0, 0},
     {},
     Needs::Class,
     "class-id",
     "show GetClassID",
     {"class-id", "shows `GetClassID`"},
     onClassId},
    {"next",
     {0, 0},
     {},
     Needs::Class,
     "next",
     "show GetNext",
     {"next", "shows `GetNext`: the class it names, or null"},
     onNext},
    {"set-next",
     {0, 1},
     {nameAt(0, "class name")},
     Needs::Class,
     "set-next [NAME]",
     "SetNext to the class set up as NAME (none: null)",
     {"set-next tulLamp1", "`SetNext` with the class set up as NAME, or null"},
     onSetNext},
    {"param-at",
     {1, 1},
     {},
     Needs::Class,
     "param-at INDEX",
     "GetParam by index: the record's name, kind and text",
     {"param-at 0", "`GetParam` by index: the record's name, kind and text, or that there is none"},
     onParamAt},
    {"add-ref", {0, 0}, {}, Needs::Class, "add-ref", "AddRef", {"add-ref", "`AddRef`"}, onAddRef},
    {"release",
     {0, 0},
     {},
     Needs::Class,
     "release",
     "Release",
     {"release", "`Release`"},
     onRelease},
    {"object-data",
     {2, 18},
     {nameAt(0, "object name")},
     Needs::Class,
     "object-data NAME HOOK [BYTES...]",
     "the object's load, save, load-2 or save-2 data hook with a host buffer (BYTES first), shown",
     {"object-data first load-2 1 2",
      "the object's `LoadData`, `SaveData`, `LoadData_2` or `SaveData_2` (HOOK `load`, `save`, "
      "`load-2`, `save-2`) with a pointer into the host's buffer (BYTES first); shows the buffer "
      "and how far the hook moved the pointer"},
     onObjectData},
    {"object-size",
     {1, 1},
     {nameAt(0, "object name")},
     Needs::Class,
     "object-size NAME",
     "show the object's GetDataSize and GetDataSize_2",
     {"object-size first", "shows the object's `GetDataSize` and `GetDataSize_2`"},
     onObjectSize},
    {"object-class",
     {1, 1},
     {nameAt(0, "object name")},
     Needs::Class,
     "object-class NAME",
     "show the object's GetClass and GetName",
     {"object-class first", "shows the object's `GetClass` and `GetName`"},
     onObjectClass},
    {"help",
     {0, 1},
     {},
     Needs::Nothing,
     "help [COMMAND]",
     "the usage and meaning of COMMAND, or of every command",
     {"help\nhelp spawn-at",
      "shows the usage line and meaning of COMMAND, or of every command without one, as notes"},
     onHelp},
};

// Counted from the array itself, so that adding or removing a row needs no second edit.
// parseLine's wrap-around depends on it being exact.
constexpr std::size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

// Whether the arguments fit the row's count and lengths; false with a message.
// Whether count - fewest is a whole number of steps; by subtraction, as the ranges are short
// and a division costs more than the rest of the checks.
bool inSteps(int count, const ArgumentCounts& counts) {
    // Expects a step of at least 1, or the loop below would not end. With spawn-at's {3, 6, 3}, 5
    // arguments leave a rest of 2 and are refused; 6 leave 3, which one subtraction brings to 0.
    int rest = count - counts.fewest;
    while (rest >= counts.step) rest -= counts.step;
    return rest == 0;
}

// Tests the count first and the lengths after it, and stops at the first thing wrong, so error
// holds one message. parseLine calls it once the row is known and sets command.row only when it
// returns true.
bool checkArguments(const CommandRow& row, WordSpan args, std::string& error) {
    // Made signed because the row's counts are signed: a most of -1 would turn into a huge number
    // in an unsigned comparison.
    const int count = static_cast<int>(args.size());
    const ArgumentCounts& counts = row.counts;
    // The tests run from left to right, so inSteps is reached only with a count no lower than
    // fewest. A negative most means no upper limit, as for set with {2, -1}. The step matters for
    // ranges with holes: 4 arguments to spawn-at lie between 3 and 6, yet 4 - 3 = 1 is no whole
    // step of 3, so they are refused.
    if (count < counts.fewest || (counts.most >= 0 && count > counts.most) ||
        (counts.step != 1 && !inSteps(count, counts))) {
        error = "expected '" + std::string(row.usage) + "', got " + std::to_string(count) +
                (count == 1 ? " argument" : " arguments");
        return false;
    }
    for (const ArgumentLimit& limit : row.limits) {
        // A limit without a what is an unused slot and ends the list. A row must therefore fill
        // its limits from the front: one placed after an unused slot would not be checked.
        if (limit.what == nullptr) break;
        const auto index = static_cast<std::size_t>(limit.index);
        // A limit may name an optional argument that was not given: setup has a limit for index 3,
        // but may come with three arguments, indexes 0 to 2. The size test must stay first, or
        // args[3] would read past the span. A text of exactly longest characters passes.
        if (index < args.size() && args[index].size() > limit.longest) {
            error = std::string(limit.what) + " is longer than " + std::to_string(limit.longest) +
                    " characters";
            return false;
        }
    }
    return true;
}

// Whether name is the command's word. A scene's word never holds a zero byte, so that the
// first byte that differs, or word's end, ends the look.
bool isWord(const char* name, std::size_t size, const char* word) {
    // Needs no length for word, because its closing zero differs from whatever byte name has
    // there. For the name "used" against "use", the loop stops at i = 3, where '\0' meets 'd', and
    // reads no further.
    std::size_t i = 0;
    for (; i < size; ++i)
        if (word[i] != name[i]) return false;
    // Reaching here says only that name is a beginning of word. The closing zero must follow at
    // once, or "set" would be taken for "setup", whose byte 3 is 'u'.
    return word[i] == '\0';
}

// The docs' example cell: the examples, one a line, as "`A` or `B`".
std::string examplesCell(const char* examples) {
    // Works through the text one newline at a time: "save\nsave copy.txt" becomes "`save` or `save
    // copy.txt`". A newline at the very end would add an empty example, so the rows leave it out.
    std::string cell;
    const char* example = examples;
    while (true) {
        const char* end = std::strchr(example, '\n');
        std::size_t length =
            end != nullptr ? static_cast<std::size_t>(end - example) : std::strlen(example);
        // The length is passed because an example in the middle ends at a newline, not at a zero
        // byte; without it the rest of the examples would be copied too.
        cell.append("`").append(example, length);
        cell.append("`");
        // The last example has no newline after it. Returning before " or " is added keeps the
        // cell from ending in a dangling joiner.
        if (end == nullptr) return cell;
        cell.append(" or ");
        example = end + 1;
    }
}

}  // namespace

// The rows have static storage, so a pointer to one, such as findCommand's result or command.row,
// stays good for as long as the program runs.
CommandTable commandTable() { return {kCommands, kCommandCount}; }

// A plain search from the first row, null when no row has the word. It neither reads nor moves
// parseLine's remembered row, so asking for help does not change where the next line's search
// begins.
const CommandRow* findCommand(std::string_view word) {
    for (const CommandRow& row : kCommands)
        if (word == row.word) return &row;
    return nullptr;
}

// Ends in one of three ways: true with empty set for a line that asks for nothing, true with
// command.row set for a command whose arguments fit, or false with error filled. In the first and
// last cases command.row is null, so a caller must look at the result and at empty before using
// it. Whether the command needs a current class is not checked here, and no handler is run.
bool parseLine(std::string_view line, Command& command, bool& empty, std::string& error) {
    empty = false;
    // Cleared before anything can return, so that a Command used again for the next line does not
    // keep the row of the one before when the new line is blank or refused.
    command.row = nullptr;
    std::size_t first = 0;
    // A carriage return counts as a blank, so an empty line of a file with CR LF endings is still
    // empty. The position found serves only the test below: splitWords is given the whole line.
    while (first < line.size() &&
           (line[first] == ' ' || line[first] == '\t' || line[first] == '\r'))
        ++first;
    // The end test comes first, since line[first] does not exist when the line is all blanks. Only
    // a '#' that is the first byte after the blanks is looked for here. On this path command.split
    // is not touched, so it may still hold an earlier line's words.
    if (first == line.size() || line[first] == '#') {
        empty = true;
        return true;
    }
    // The first word is the command; the others are its arguments. The
    // line has a byte that is not a blank, so it has a first word (perhaps "").
    if (!splitWords(line, command.split, error)) return false;
    // Its pointer and length are read apart: the split has only just stored them.
    const std::string_view& name = command.split.words[0];
    const char* nameBytes = name.data();
    const std::size_t nameSize = name.size();
    // Scenes repeat a command line after line: the last one found is tried first.
    static std::size_t lastFound = 0;
    // Tries each row once, beginning with the remembered one. The starting point cannot change
    // which row is found as long as no two rows share a word; with a duplicate, the answer would
    // depend on the line before.
    for (std::size_t n = 0; n < kCommandCount; ++n) {
        // Wraps round the end of the table. One subtraction is enough, as both lastFound and n are
        // below kCommandCount. After spawn, at index 9, a spawn-at is found at n = 1, index 10; a
        // class, at index 0, is found at n = 30, where 9 + 30 = 39 reaches the count of 39 rows
        // and becomes 0.
        const std::size_t index =
            lastFound + n < kCommandCount ? lastFound + n : lastFound + n - kCommandCount;
        const CommandRow& row = kCommands[index];
        if (!isWord(nameBytes, nameSize, row.word)) continue;
        // Remembered before the arguments are checked, so a command refused for its arguments also
        // moves the start. That affects only the order of the next search.
        lastFound = index;
        // A word names one row only, so a failed check ends the search: going on could only
        // replace the precise message with "unknown command".
        if (!checkArguments(row, command.args(), error)) return false;
        command.row = &row;
        return true;
    }
    // Reached when no row matched. An empty first word, written as "", also ends here, because
    // isWord finds no row whose word is empty.
    error = "unknown command '" + excerpt(command.name()) + "'";
    return false;
}

std::string helpLine(const CommandRow& row) {
    // Wide enough for the longest usage in the table, object-data's 32 characters. A longer one is
    // not cut, but pushes its own meaning out of the column.
    constexpr std::size_t kUsageWidth = 34;
    std::string text = row.usage;
    // The comparison guards the subtraction, which is unsigned and would wrap to a huge count for
    // a longer usage. "use NAME" has 8 characters and gets 26 blanks; the single blank added below
    // keeps usage and meaning apart even when there is no padding.
    if (text.size() < kUsageWidth) text.append(kUsageWidth - text.size(), ' ');
    return text + " " + row.meaning;
}

void printCommandHelp(std::FILE* out) {
    for (const CommandRow& row : kCommands) std::fprintf(out, "  %s\n", helpLine(row).c_str());
}

// Builds the table from the same rows the parser checks against, so the docs follow a change of a
// row. The texts go into the cells unescaped: a '|' or a newline in a row's usage, form or text
// would break the table. Only the examples may hold newlines, which examplesCell turns into " or
// ".
std::string commandTableMarkdown() {
    std::string table = "| command | example | what the host does |\n|---|---|---|\n";
    for (const CommandRow& row : kCommands) {
        // A row gives a form where its usage carries a remark that does not belong in the docs:
        // spawn shows "spawn F0 ... F14" here, but "spawn F0 ... F14 (15 numbers)" in the help and
        // in error messages. A row without one shows its usage.
        table.append("| `").append(row.docs.form != nullptr ? row.docs.form : row.usage);
        table.append("` | ").append(examplesCell(row.docs.examples));
        table.append(" | ").append(row.docs.text).append(" |\n");
    }
    return table;
}

}  // namespace scene
