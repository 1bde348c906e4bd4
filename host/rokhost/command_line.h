// command_line.h: rokhost's own command line (`rokhost validate ...` has its own, in the
// validator), its usage text and its help.
#ifndef ROK_COMMAND_LINE_H
#define ROK_COMMAND_LINE_H

#include <string>

#include "scene/runner.h"
#include "svg.h"

struct HostOptions {
    enum class Action { Run, Help, HelpMarkdown, Version };
    Action action = Action::Run;
    RunOptions run;
    std::string pluginPath;  // the defaults are the caller's
    std::string scenePath;
    std::string svgPath;  // empty: no picture
    SvgExtent extent{};
    bool extentGiven = false;
};

extern const char kUsageText[];
extern const char kValidateUsage[];

// Reads the arguments after the program's name into options, which hold the defaults; false
// with the whole message for standard error (ending in a line break) for a bad command line.
// The first --help, --help-markdown or --version ends the reading.
bool parseCommandLine(int argc, char** argv, HostOptions& options, std::string& message);

// rokhost --help: the usage, the validator's usage and every scene command's form.
void printHelp();

#endif  // ROK_COMMAND_LINE_H
