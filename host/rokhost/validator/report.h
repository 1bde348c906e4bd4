// report.h: what the validator tells: the listing of the tests, a text line a test on standard
// output as the run goes, each plug-in's totals, and the reports of the whole run, JSON and
// JUnit XML, both valid UTF-8 whatever bytes a reason quotes. The reports own copies of their
// texts; nothing here runs a test.
#ifndef ROK_VALIDATOR_REPORT_H
#define ROK_VALIDATOR_REPORT_H

#include <string>
#include <vector>

#include "registry.h"

namespace validator {

// One test's verdict on one plug-in ("load" for a plug-in that could not be loaded).
struct TestReport {
    std::string plugin, name;
    Result result;
    std::string reason;
    double milliseconds;
};

// A plug-in's count of verdicts.
struct Totals {
    int passed = 0, failed = 0, skipped = 0;
    void count(Result result);
    bool any() const { return passed + failed + skipped > 0; }
};

// --list: a line a test, its name first and what it checks.
void printListing(const std::vector<const TestCase*>& tests);
// The text report: a plug-in's heading, its lines, its totals.
void printPluginHeading(const std::string& plugin, int strictness, double timeoutSeconds,
                        unsigned long seed);
void printTestLine(const TestReport& report);
void printLoadFailure(const std::string& error);
void printTotals(const Totals& totals);

enum class ReportKind { Json, Junit };

// Empty when a report of that kind may be written at path: the file is missing, empty or a
// report of that kind written here before, and it can be written; else why not. Run before any
// test, so that a report that cannot be written stops the run before it starts. Creates the
// file when it is missing.
std::string reportRefusal(const std::string& path, ReportKind kind);

// Write one entry a verdict to the file at path; false when it cannot be written.
bool writeJsonReport(const std::string& path, const std::vector<TestReport>& reports);
bool writeJunitReport(const std::string& path, const std::vector<TestReport>& reports);

}  // namespace validator

#endif  // ROK_VALIDATOR_REPORT_H
