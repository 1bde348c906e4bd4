// cli.h: the command line of `rokhost validate`: its options, one row each in cli.cpp, parsed
// by parseValidateArguments (validator.h), and the tests they choose. Reads the arguments;
// owns nothing of the caller's.
#ifndef ROK_VALIDATOR_CLI_H
#define ROK_VALIDATOR_CLI_H

#include <vector>

#include "registry.h"
#include "validator.h"

namespace validator {

// The tests whose names match --include and not --exclude, in the registry's order.
std::vector<const TestCase*> chooseTests(const ValidateOptions& options);

}  // namespace validator

#endif  // ROK_VALIDATOR_CLI_H
