#pragma once
// The logging category of the engine ("mervo.engine"): every failure of the
// record databases and the settings file is logged here once, where it arises,
// with its detail.
#include <QLoggingCategory>

namespace engine {
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
}  // namespace engine
