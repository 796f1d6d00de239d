#include "main/cases/log.h"

namespace cases {
Q_LOGGING_CATEGORY(lcCases, "mervo.cases")
}  // namespace cases
