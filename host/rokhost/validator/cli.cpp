// The options of `rokhost validate`, one row each: the word and what it sets. The usage text
// that main.cpp prints names the same options.
#include "cli.h"

#include <cstdlib>
#include <regex>

namespace {

// One option: its word and what it sets, through exactly one of the three.
struct OptionForm {
    const char* word;
    bool ValidateOptions::*flag;         // set by the word alone
    std::string ValidateOptions::*text;  // the next argument, as it is
    // The next argument, read and checked; false with a message.
    bool (*parse)(ValidateOptions& options, const char* value, std::string& error);

    bool takesValue() const { return flag == nullptr; }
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

bool setSeed(ValidateOptions& options, const char* value, std::string& error) {
    char* end = nullptr;
    unsigned long long seed = std::strtoull(value, &end, 10);
    if (end == value || *end != '\0' || value[0] == '-' || seed > 0xFFFFFFFFull) {
        error = "--seed expects 0 to 4294967295, got '" + std::string(value) + "'";
        return false;
    }
    options.seed = static_cast<unsigned long>(seed);
    return true;
}

bool setCase(ValidateOptions& options, const char* value, std::string& error) {
    char* end = nullptr;
    long index = std::strtol(value, &end, 10);
    if (end == value || *end != '\0' || index < 1) {
        error = "--case expects a case number from 1, got '" + std::string(value) + "'";
        return false;
    }
    options.onlyCase = index;
    return true;
}

const OptionForm kOptions[] = {
    {"--only-failed", &ValidateOptions::onlyFailed, nullptr, nullptr},
    {"--list", &ValidateOptions::list, nullptr, nullptr},
    {"--timeout", nullptr, nullptr, setTimeout},
    {"--strictness", nullptr, nullptr, setStrictness},
    // How the validator starts its own children: the one test a child runs, and its folder.
    {"--child", nullptr, &ValidateOptions::child, nullptr},
    {"--folder", nullptr, &ValidateOptions::folder, nullptr},
    {"--include", nullptr, &ValidateOptions::include, nullptr},
    {"--exclude", nullptr, &ValidateOptions::exclude, nullptr},
    {"--json", nullptr, &ValidateOptions::jsonPath, nullptr},
    {"--seed", nullptr, nullptr, setSeed},
    {"--case", nullptr, nullptr, setCase},
    {"--in-process", &ValidateOptions::inProcess, nullptr, nullptr},
    {"--repro", nullptr, &ValidateOptions::reproFolder, nullptr},
};

// Sets the option; `value` is the next argument, null for a flag.
bool applyOption(const OptionForm& form, const char* value, ValidateOptions& options,
                 std::string& error) {
    if (form.flag != nullptr) {
        options.*form.flag = true;
        return true;
    }
    if (form.text != nullptr) {
        options.*form.text = value;
        return true;
    }
    return form.parse(options, value, error);
}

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
        if (form->takesValue()) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (!applyOption(*form, value, options, error)) return false;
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
