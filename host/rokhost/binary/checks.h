// checks.h: the binary.* checks, a table of named checks over a plug-in file's ImageInfo:
// what the engine's loader and linker need of the file itself, before any code of it runs.
// A check reads the ImageInfo only; it loads nothing. The validator registers the table as
// one group; runBinaryCheck reads the file and runs one check on it.
#ifndef ROK_BINARY_CHECKS_H
#define ROK_BINARY_CHECKS_H

#include <string>
#include <vector>

#include "image.h"

namespace binary {

enum class CheckOutcome { Pass, Fail, Skip };  // Skip: the check has no meaning for the format

struct CheckResult {
    CheckOutcome outcome;
    std::string reason;  // names the field, symbol or import it is about
};

struct BinaryCheck {
    const char* name;         // "binary.machine", ...
    const char* description;  // one line, for --list
    CheckResult (*run)(const ImageInfo& info);
};

// The checks, in the order they run: binary.machine, binary.versions, binary.exports,
// binary.imports, binary.tls, binary.relocations.
const std::vector<BinaryCheck>& binaryChecks();
// The check of that name, or null.
const BinaryCheck* findBinaryCheck(const std::string& name);
// Reads the file at path and runs the check on it.
CheckResult runBinaryCheck(const BinaryCheck& check, const std::string& path);

// The framework's exported classes and free functions: every exported C++ name of a plug-in
// belongs to one of them (or to a test seam rokPlatform_*).
bool isFrameworkOwner(const std::string& owner);

const char* outcomeName(CheckOutcome outcome);  // "PASS", "FAIL", "SKIP"

}  // namespace binary

#endif  // ROK_BINARY_CHECKS_H
