// report.h: what the validator tells: the listing of the tests, a text line a test on standard
// output as the run goes, each plug-in's totals, and the JSON report of the whole run. The
// reports own copies of their texts; nothing here runs a test.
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

// --list: a line a test, its name and what it checks.
void printListing(const std::vector<const TestCase*>& tests);
// The text report: a plug-in's heading, its lines, its totals.
void printPluginHeading(const std::string& plugin, int strictness, double timeoutSeconds,
                        unsigned long seed);
void printTestLine(const TestReport& report);
void printLoadFailure(const std::string& error);
void printTotals(const Totals& totals);

// Writes one object a verdict to the file at path; false when it cannot be written.
bool writeJsonReport(const std::string& path, const std::vector<TestReport>& reports);

}  // namespace validator

#endif  // ROK_VALIDATOR_REPORT_H
