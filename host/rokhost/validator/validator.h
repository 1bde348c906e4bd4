// validator.h: `rokhost validate`, a battery of named tests against any plug-in of the engine.
// Each test runs in a child process of its own with a fresh copy of the plug-in, so that a
// crash, a hang past the time limit or a leak fails that test and the run goes on. The
// validator owns nothing of the plug-in's; the stand-in host is the reference host's own.
// Beside this header: the tests in groups over a registry (registry.h, tests_*.cpp), their
// fixtures, one process-isolation interface, the command line, the reports and the runner.
#ifndef ROK_VALIDATOR_H
#define ROK_VALIDATOR_H

#include <string>
#include <vector>

struct ValidateOptions {
    double timeoutSeconds = 10;
    // A child's memory, in megabytes: far above what any test of a sound plug-in uses (tens of
    // megabytes), low enough that a runaway allocation ends its test and not the machine.
    long memoryMegabytes = 2048;
    bool onlyFailed = false;
    bool list = false;
    bool help = false;
    std::string include, exclude;  // regular expressions over the test names; empty: all
    std::string jsonPath;          // one object per test; empty: none
    std::string junitPath;         // JUnit XML, a test case per test; empty: none
    int strictness = 5;            // 1 to 10: how far the fuzz and storm tests go
    // The seed of every random value the tests draw; a run with the same seed does the same.
    unsigned long seed = 20261222;
    long onlyCase = 0;        // the one case of a test made of numbered cases to run; 0: all
    bool inProcess = false;   // each test in this process, no child: for a debugger
    std::string reproFolder;  // where a failure's autosave file and scene go; empty: beside
                              // the --json report, or the current folder
    std::vector<std::string> plugins;
    // Set in a child process: the one test it runs, its folder and the channel it answers in.
    std::string child, folder, answer;
};

// Parses "validate"'s arguments (after the word itself); false with a message.
bool parseValidateArguments(int argc, char** argv, int first, ValidateOptions& options,
                            std::string& error);

// Runs the tests; 0 all passed (or skipped), 1 a test failed, 2 a command line or a report
// that cannot be used (found before any test runs), 3 a plug-in not loadable.
int runValidator(const ValidateOptions& options);

#endif  // ROK_VALIDATOR_H
