#pragma once
// The logging category of the updater ("mervo.updater"): every failure that
// arises in updater/ is logged here once, with its detail.
#include <QLoggingCategory>

namespace updater {
Q_DECLARE_LOGGING_CATEGORY(lcUpdater)
}  // namespace updater
