#pragma once
// The logging category of the services ("mervo.services"): every failure that
// arises in services/ is logged here once, with its detail.
#include <QLoggingCategory>

namespace services {
Q_DECLARE_LOGGING_CATEGORY(lcServices)
}  // namespace services
