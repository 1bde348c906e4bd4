// The options of `rokhost validate`, one row each: the word, whether a value follows, and
// what it sets. The usage text that main.cpp prints names the same options.
#include "cli.h"

#include <cstdlib>
#include <regex>

namespace {

struct OptionForm {
    const char* word;
    bool takesValue;
    // Sets the option from its value (null for a flag); false with a message.
    bool (*apply)(ValidateOptions& options, const char* value, std::string& error);
};

bool setTimeout(ValidateOptions& options, const char* value, std::string& error) {
    char* end = nullptr;
    options.timeoutSeconds = std::strtod(value, &end);
    if (end != value && *end == '\0' && options.timeoutSeconds > 0 &&
        options.timeoutSeconds <= 86400)
        return true;
    error = "--timeout expects seconds above 0, got '" + std::string(value) + "'";
    return false;
}

bool setStrictness(ValidateOptions& options, const char* value, std::string& error) {
    char* end = nullptr;
    long level = std::strtol(value, &end, 10);
    if (end == value || *end != '\0' || level < 1 || level > 10) {
        error = "--strictness expects 1 to 10, got '" + std::string(value) + "'";
        return false;
    }
    options.strictness = static_cast<int>(level);
    return true;
}

const OptionForm kOptions[] = {
    {"--only-failed", false,
     [](ValidateOptions& options, const char*, std::string&) {
         options.onlyFailed = true;
         return true;
     }},
    {"--list", false,
     [](ValidateOptions& options, const char*, std::string&) {
         options.list = true;
         return true;
     }},
    {"--timeout", true, setTimeout},
    {"--strictness", true, setStrictness},
    // How the validator starts its own children: the one test a child runs, and its folder.
    {"--child", true,
     [](ValidateOptions& options, const char* value, std::string&) {
         options.child = value;
         return true;
     }},
    {"--folder", true,
     [](ValidateOptions& options, const char* value, std::string&) {
         options.folder = value;
         return true;
     }},
    {"--include", true,
     [](ValidateOptions& options, const char* value, std::string&) {
         options.include = value;
         return true;
     }},
    {"--exclude", true,
     [](ValidateOptions& options, const char* value, std::string&) {
         options.exclude = value;
         return true;
     }},
    {"--json", true,
     [](ValidateOptions& options, const char* value, std::string&) {
         options.jsonPath = value;
         return true;
     }},
};

const OptionForm* findOption(const std::string& word) {
    for (const OptionForm& form : kOptions)
        if (word == form.word) return &form;
    return nullptr;
}

// What holds of the whole command line once every argument is read.
bool checkOptions(const ValidateOptions& options, std::string& error) {
    try {
        std::regex check(options.include), other(options.exclude);
    } catch (const std::regex_error&) {
        error = "--include and --exclude expect regular expressions";
        return false;
    }
    if (!options.list && options.plugins.empty()) {
        error = "no plug-in to validate";
        return false;
    }
    return true;
}

}  // namespace

bool parseValidateArguments(int argc, char** argv, int first, ValidateOptions& options,
                            std::string& error) {
    for (int i = first; i < argc; ++i) {
        std::string arg = argv[i];
        const OptionForm* form = findOption(arg);
        if (form == nullptr && !arg.empty() && arg[0] == '-') {
            error = "unexpected option '" + arg + "'";
            return false;
        }
        if (form == nullptr) {
            options.plugins.push_back(arg);
            continue;
        }
        const char* value = nullptr;
        if (form->takesValue) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (!form->apply(options, value, error)) return false;
    }
    return checkOptions(options, error);
}

namespace validator {

std::vector<const TestCase*> chooseTests(const ValidateOptions& options) {
    std::regex include(options.include.empty() ? ".*" : options.include);
    std::regex exclude(options.exclude.empty() ? "$^" : options.exclude);
    std::vector<const TestCase*> chosen;
    for (const TestCase* test : allTests())
        if (std::regex_search(test->name, include) && !std::regex_search(test->name, exclude))
            chosen.push_back(test);
    return chosen;
}

}  // namespace validator
