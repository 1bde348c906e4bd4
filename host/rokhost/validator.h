// validator.h: `rokhost validate`'s two entry points, now in validator/validator.h.
#include "validator/validator.h"  // IWYU pragma: export
