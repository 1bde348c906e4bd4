// The validator's text and JSON reports.
#include "report.h"

#include <cstdio>
#include <fstream>

#include "scene/words.h"

namespace validator {

namespace {

std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (char byte : text) {
        auto c = static_cast<unsigned char>(byte);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

void Totals::count(Result result) {
    (result == Result::Pass ? passed : result == Result::Fail ? failed : skipped) += 1;
}

void printListing(const std::vector<const TestCase*>& tests) {
    for (const TestCase* test : tests) std::printf("%-22s %s\n", test->name, test->checks);
}

void printPluginHeading(const std::string& plugin, int strictness, double timeoutSeconds,
                        unsigned long seed) {
    std::printf("== validating '%s' (strictness %d, %g s a test, seed %lu)\n", plugin.c_str(),
                strictness, timeoutSeconds, seed);
}

void printTestLine(const TestReport& report) {
    // A reason may quote a plug-in's names: its line breaks and control bytes are shown
    // escaped, so that a test's line stays one line.
    const std::string reason = scene::escapeControls(report.reason);
    std::printf("%s %-22s %6.0f ms%s%s\n", resultWord(report.result), report.name.c_str(),
                report.milliseconds, reason.empty() ? "" : "  ", reason.c_str());
    std::fflush(stdout);
}

void printLoadFailure(const std::string& error) {
    std::printf("FAIL load: %s\n", scene::escapeControls(error).c_str());
}

void printTotals(const Totals& totals) {
    std::printf("%d passed, %d failed, %d skipped\n", totals.passed, totals.failed, totals.skipped);
}

bool writeJsonReport(const std::string& path, const std::vector<TestReport>& reports) {
    std::ofstream json(path, std::ios::binary);
    json << "[\n";
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const TestReport& report = reports[i];
        char duration[32];
        std::snprintf(duration, sizeof duration, "%.1f", report.milliseconds);
        json << "  {\"plugin\": " << jsonText(report.plugin)
             << ", \"name\": " << jsonText(report.name) << ", \"result\": \""
             << resultWord(report.result) << "\", \"reason\": " << jsonText(report.reason)
             << ", \"duration_ms\": " << duration << "}" << (i + 1 < reports.size() ? "," : "")
             << "\n";
    }
    json << "]\n";
    return static_cast<bool>(json);
}

}  // namespace validator
