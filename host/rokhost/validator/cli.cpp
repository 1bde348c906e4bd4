// The options of `rokhost validate`, one row each: the word and what it sets. The usage text
// that main.cpp prints names the same options.
#include "cli.h"

#include <cstdlib>
#include <fstream>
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

bool setMemory(ValidateOptions& options, const char* value, std::string& error) {
    char* end = nullptr;
    long megabytes = std::strtol(value, &end, 10);
    if (end == value || *end != '\0' || megabytes < 0 || megabytes > 1048576) {
        error = "--memory expects megabytes, 0 for no limit, got '" + std::string(value) + "'";
        return false;
    }
    options.memoryMegabytes = megabytes;
    return true;
}

bool endsWith(const std::string& text, const char* end, bool anyCase) {
    const std::string tail(end);
    if (text.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = text[text.size() - tail.size() + i];
        if (anyCase && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

// Whether an argument names a plug-in rather than an option's value: a library's file name,
// or a file that begins as an ELF or PE image does.
bool looksLikePlugin(const std::string& arg) {
    if (endsWith(arg, ".so", false) || endsWith(arg, ".dll", true)) return true;
    std::ifstream file(arg, std::ios::binary);
    char head[4] = {};
    if (!file.read(head, sizeof head)) return false;
    return (head[0] == '\x7f' && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') ||
           (head[0] == 'M' && head[1] == 'Z');
}

// Why the argument cannot be the option's value, or empty: an option's value is never another
// option, nor a plug-in, which would otherwise be taken for it (and a report overwrite it).
std::string refusedValue(const std::string& option, const char* value) {
    if (value == nullptr) return option + " needs a value";
    std::string text = value;
    if (!text.empty() && text[0] == '-')
        return option + " needs a value, not the option '" + text + "'";
    if (looksLikePlugin(text))
        return option + " needs a value, not the plug-in '" + text +
               "' (a plug-in is named after the options' values)";
    return "";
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
    {"--help", &ValidateOptions::help, nullptr, nullptr},
    {"--only-failed", &ValidateOptions::onlyFailed, nullptr, nullptr},
    {"--list", &ValidateOptions::list, nullptr, nullptr},
    {"--timeout", nullptr, nullptr, setTimeout},
    {"--strictness", nullptr, nullptr, setStrictness},
    {"--memory", nullptr, nullptr, setMemory},
    // How the validator starts its own children: the one test a child runs, its folder and the
    // channel it answers in.
    {"--child", nullptr, &ValidateOptions::child, nullptr},
    {"--folder", nullptr, &ValidateOptions::folder, nullptr},
    {"--answer", nullptr, &ValidateOptions::answer, nullptr},
    {"--include", nullptr, &ValidateOptions::include, nullptr},
    {"--exclude", nullptr, &ValidateOptions::exclude, nullptr},
    {"--json", nullptr, &ValidateOptions::jsonPath, nullptr},
    {"--junit", nullptr, &ValidateOptions::junitPath, nullptr},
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

// The filters' words for a message: "--include 'x'", "--exclude 'y'" or both.
std::string filterWords(const ValidateOptions& options) {
    std::string words;
    if (!options.include.empty()) words = "--include '" + options.include + "'";
    if (!options.exclude.empty())
        words +=
            (words.empty() ? "" : " with ") + std::string("--exclude '") + options.exclude + "'";
    return words.empty() ? std::string("the filters") : words;
}

// What holds of the whole command line once every argument is read.
bool checkOptions(const ValidateOptions& options, std::string& error) {
    try {
        std::regex check(options.include), other(options.exclude);
    } catch (const std::regex_error&) {
        error = "--include and --exclude expect regular expressions";
        return false;
    }
    if (!options.jsonPath.empty() && options.jsonPath == options.junitPath) {
        error = "--json and --junit name the same file '" + options.jsonPath + "'";
        return false;
    }
    if (options.child.empty() && validator::chooseTests(options).empty()) {
        error = "no test matches " + filterWords(options) + " (rokhost validate --list shows them)";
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
            value = i + 1 < argc ? argv[i + 1] : nullptr;
            error = refusedValue(arg, value);
            if (!error.empty()) return false;
            ++i;
        }
        if (!applyOption(*form, value, options, error)) return false;
        if (options.help) return true;  // the usage, whatever else the line holds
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
