// binary_report FILE...: what each file is, the binary.* checks on it, and whether this host
// would drive it (the refusal line otherwise). Exits 1 when a check failed.
#include <cstdio>

#include "binary/checks.h"
#include "binary/image.h"
#include "binary/refusal.h"

int main(int argc, char** argv) {
    bool anyFailed = false;
    for (int i = 1; i < argc; ++i) {
        binary::ImageInfo info = binary::readImage(argv[i]);
        std::printf("== %s: %s, %s\n", argv[i], binary::describe(info).c_str(),
                    binary::abiName(binary::pluginAbi(info)));
        for (const binary::BinaryCheck& check : binary::binaryChecks()) {
            binary::CheckResult result = check.run(info);
            anyFailed = anyFailed || result.outcome == binary::CheckOutcome::Fail;
            std::printf("%s %-19s %s\n", binary::outcomeName(result.outcome), check.name,
                        result.reason.c_str());
        }
        std::string line = binary::refusal(info);
        std::printf("host: %s\n", line.empty() ? "drives it" : line.c_str());
    }
    return anyFailed ? 1 : 0;
}
