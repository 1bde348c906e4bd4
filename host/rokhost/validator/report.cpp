// The validator's text, JSON and JUnit reports. Both files are valid UTF-8: a byte that begins
// no valid UTF-8 sequence stands for the Latin-1 character of its value (U+0080 to U+00FF), the
// engine's own reading of such names, so that no byte is lost.
#include "report.h"

#include <cstdio>
#include <fstream>
#include <map>

#include "scene/words.h"

namespace validator {

namespace {

// The bytes that may begin a UTF-8 sequence beyond ASCII: its length, and the range of its
// second byte (which rules out overlong forms, surrogates and code points past U+10FFFF).
struct LeadByte {
    unsigned char first, last;
    std::size_t length;
    unsigned char least, most;
};
const LeadByte kLeadBytes[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

unsigned char byteAt(const std::string& text, std::size_t at) {
    return static_cast<unsigned char>(text[at]);
}

// The length of the valid UTF-8 sequence at text[at]; 0 when the byte there begins none.
std::size_t sequenceLength(const std::string& text, std::size_t at) {
    const unsigned char lead = byteAt(text, at);
    if (lead < 0x80) return 1;
    for (const LeadByte& form : kLeadBytes) {
        if (lead < form.first || lead > form.last) continue;
        if (text.size() - at < form.length) return 0;
        const unsigned char second = byteAt(text, at + 1);
        if (second < form.least || second > form.most) return 0;
        for (std::size_t i = 2; i < form.length; ++i)
            if ((byteAt(text, at + i) & 0xC0) != 0x80) return 0;
        return form.length;
    }
    return 0;
}

// The Latin-1 character of a byte, in UTF-8.
std::string latin1(unsigned char byte) {
    return {static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))};
}

std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sequenceLength(text, at);
        const unsigned char c = byteAt(text, at);
        if (length == 0 || c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out.append(text, at, length);
        }
        at += length == 0 ? 1 : length;
    }
    return out + "\"";
}

// Text for an XML element or attribute: the markup's characters as entities, line breaks and
// tabs as character references (kept in attributes too), other control bytes, which XML 1.0
// cannot hold at all, as the text \xNN.
std::string xmlText(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sequenceLength(text, at);
        const unsigned char c = byteAt(text, at);
        at += length == 0 ? 1 : length;
        if (length == 0) {
            out += latin1(c);
        } else if (length > 1) {
            out.append(text, at - length, length);
        } else if (c == '&' || c == '<' || c == '>' || c == '"' || c == '\'' || c == '\t' ||
                   c == '\n' || c == '\r') {
            out += "&#" + std::to_string(c) + ";";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// How each report begins, by which an existing file is known as one to replace.
const char kJsonHead[] = "{\n  \"format\": \"rokhost-validate\",\n";
const char kJunitHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"rokhost validate\"";
// The JSON report as it was before it had a schema version: a bare list of objects.
const char* const kOldJsonHeads[] = {"[\n  {\"plugin\": ", "[\n]"};
constexpr int kJsonSchemaVersion = 2;

bool startsWith(const std::string& text, const char* head) {
    return text.compare(0, std::char_traits<char>::length(head), head) == 0;
}

bool isOurReport(const std::string& start, ReportKind kind) {
    if (kind == ReportKind::Junit) return startsWith(start, kJunitHead);
    return startsWith(start, kJsonHead) || startsWith(start, kOldJsonHeads[0]) ||
           startsWith(start, kOldJsonHeads[1]);
}

std::string seconds(double milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", milliseconds / 1000);
    return text;
}

// A plug-in's share of the JUnit report: its verdicts and their count.
struct Suite {
    std::vector<const TestReport*> reports;
    Totals totals;
    double milliseconds = 0;
};

void writeTestCase(std::ofstream& xml, const TestReport& report) {
    xml << "    <testcase classname=\"" << xmlText(report.plugin) << "\" name=\""
        << xmlText(report.name) << "\" time=\"" << seconds(report.milliseconds) << "\"";
    const std::string reason = xmlText(report.reason);
    if (report.result == Result::Fail) {
        xml << ">\n      <failure message=\"" << reason << "\" type=\"FAIL\">" << reason
            << "</failure>\n    </testcase>\n";
    } else if (report.result == Result::Skip) {
        xml << ">\n      <skipped message=\"" << reason << "\"/>\n    </testcase>\n";
    } else if (!reason.empty()) {
        xml << ">\n      <system-out>" << reason << "</system-out>\n    </testcase>\n";
    } else {
        xml << "/>\n";
    }
}

}  // namespace

// Whatever is neither Pass nor Fail counts as skipped.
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
    // Pushes the line out before the next test starts, even when standard output is a buffered
    // pipe or file.
    std::fflush(stdout);
}

void printLoadFailure(const std::string& error) {
    std::printf("FAIL load: %s\n", scene::escapeControls(error).c_str());
}

void printTotals(const Totals& totals) {
    std::printf("%d passed, %d failed, %d skipped\n", totals.passed, totals.failed, totals.skipped);
}

std::string reportRefusal(const std::string& path, ReportKind kind) {
    const char* option = kind == ReportKind::Json ? "--json" : "--junit";
    {
        std::ifstream existing(path, std::ios::binary);
        char head[128] = {};
        existing.read(head, sizeof head);
        const std::string start(head, static_cast<std::size_t>(existing.gcount()));
        if (!start.empty() && !isOurReport(start, kind))
            return std::string(option) + ": '" + path +
                   "' is not a report of rokhost validate; it is left as it is (name another "
                   "file, or remove it)";
    }
    std::ofstream probe(path, std::ios::binary | std::ios::app);
    if (!probe) return std::string(option) + ": cannot write '" + path + "'";
    return "";
}

bool writeJsonReport(const std::string& path, const std::vector<TestReport>& reports) {
    std::ofstream json(path, std::ios::binary);
    json << kJsonHead << "  \"schema_version\": " << kJsonSchemaVersion << ",\n  \"tests\": [\n";
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const TestReport& report = reports[i];
        char duration[32];
        std::snprintf(duration, sizeof duration, "%.1f", report.milliseconds);
        json << "    {\"plugin\": " << jsonText(report.plugin)
             << ", \"name\": " << jsonText(report.name) << ", \"result\": \""
             << resultWord(report.result) << "\", \"reason\": " << jsonText(report.reason)
             << ", \"duration_ms\": " << duration << "}" << (i + 1 < reports.size() ? "," : "")
             << "\n";
    }
    json << "  ]\n}\n";
    return static_cast<bool>(json);
}

bool writeJunitReport(const std::string& path, const std::vector<TestReport>& reports) {
    std::vector<std::string> order;  // the plug-ins in the order they were validated
    std::map<std::string, Suite> suites;
    Totals all;
    double milliseconds = 0;
    for (const TestReport& report : reports) {
        auto found = suites.find(report.plugin);
        if (found == suites.end()) {
            order.push_back(report.plugin);
            found = suites.emplace(report.plugin, Suite()).first;
        }
        found->second.reports.push_back(&report);
        found->second.totals.count(report.result);
        found->second.milliseconds += report.milliseconds;
        all.count(report.result);
        milliseconds += report.milliseconds;
    }
    std::ofstream xml(path, std::ios::binary);
    xml << kJunitHead << " tests=\"" << reports.size() << "\" failures=\"" << all.failed
        << "\" errors=\"0\" skipped=\"" << all.skipped << "\" time=\"" << seconds(milliseconds)
        << "\">\n";
    for (const std::string& plugin : order) {
        const Suite& suite = suites[plugin];
        xml << "  <testsuite name=\"" << xmlText(plugin) << "\" tests=\"" << suite.reports.size()
            << "\" failures=\"" << suite.totals.failed << "\" errors=\"0\" skipped=\""
            << suite.totals.skipped << "\" time=\"" << seconds(suite.milliseconds) << "\">\n";
        for (const TestReport* report : suite.reports) writeTestCase(xml, *report);
        xml << "  </testsuite>\n";
    }
    xml << "</testsuites>\n";
    return static_cast<bool>(xml);
}

}  // namespace validator
