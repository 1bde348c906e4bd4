// scene/commands.h: the scene language's commands, one row of one table each (commands.cpp).
// A row says everything about its command: its word, how many arguments it takes, which of
// them are names or paths and how long they may be, whether it needs a current class, its
// usage line and meaning for the help, its example and text for the docs, and its handler.
// Parsing, the checks before a command runs, dispatch, `rokhost --help`, the scene's own
// `help` and the docs' table (`rokhost --help-markdown`) all read these rows.
#ifndef ROK_SCENE_COMMANDS_H
#define ROK_SCENE_COMMANDS_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "scene/words.h"

namespace scene {

struct Session;
struct Command;

// Runs a command whose row's checks have passed; false with a message when it fails.
using Handler = bool (*)(Session& session, const Command& command, std::string& error);

// How many arguments a command takes: fewest, fewest + step, ... up to most (-1: no limit).
struct ArgumentCounts {
    int fewest;
    int most;
    int step = 1;
};

// An argument that is a name or a path: at most longest bytes. what names it in the message.
struct ArgumentLimit {
    int index;
    std::size_t longest;
    const char* what;  // null: no limit in this place
};
constexpr ArgumentLimit nameAt(int index, const char* what) {
    return {index, kMaxNameLength, what};
}
constexpr ArgumentLimit pathAt(int index, const char* what) {
    return {index, kMaxPathLength, what};
}
constexpr std::size_t kMostLimits = 4;

enum class Needs { Nothing, Class };  // whether a command works on the current class

// The docs' row: the command form (the usage line, unless form says otherwise), examples and
// what the host does, as Markdown.
struct CommandDocs {
    const char* examples;  // scene lines, one a line; shown "`A` or `B`"
    const char* text;      // Markdown
    const char* form = nullptr;
};

struct CommandRow {
    const char* word;
    ArgumentCounts counts;
    ArgumentLimit limits[kMostLimits];
    Needs needs;
    const char* usage;    // as --help and the messages show it
    const char* meaning;  // one line, for --help and the scene's help
    CommandDocs docs;
    Handler handler;
};

// Every command, in the order --help and the docs list them.
struct CommandTable {
    const CommandRow* first;
    std::size_t count;
    const CommandRow* begin() const { return first; }
    const CommandRow* end() const { return first + count; }
};
CommandTable commandTable();
const CommandRow* findCommand(std::string_view word);  // null when there is none

// A parsed line: its words are views of the line or of split's buffer (words.h), valid until
// the next parseLine into the same Command and only while the line's bytes live.
struct Command {
    const CommandRow* row = nullptr;
    LineWords split;  // every word of the line, unescaped: the command's, then its arguments
    std::string_view name() const { return split.words[0]; }  // the command's word
    WordSpan args() const { return WordSpan(split.words).from(1); }
};

// Reads one scene line and checks it against its row. Returns false with a message when the
// line is not a valid command; true with empty = true for a blank or comment line.
bool parseLine(std::string_view line, Command& command, bool& empty, std::string& error);

// "USAGE    MEANING": the row as --help and the scene's help show it.
std::string helpLine(const CommandRow& row);
// The help's lines of every command, each "  " + helpLine(row).
void printCommandHelp(std::FILE* out);
// The docs' command table: its header and one row a command.
std::string commandTableMarkdown();

}  // namespace scene

#endif  // ROK_SCENE_COMMANDS_H
