#pragma once
// The logging category of the case windows ("mervo.cases"): a failure that
// arises in main/cases/ is logged here once, with its detail.
#include <QLoggingCategory>

namespace cases {
Q_DECLARE_LOGGING_CATEGORY(lcCases)
}  // namespace cases
