#pragma once
// The logging category of the utility module ("mervo.common"): every failure
// that arises in common/ is logged here once, with its detail.
#include <QLoggingCategory>

namespace common {
Q_DECLARE_LOGGING_CATEGORY(lcCommon)
}  // namespace common
