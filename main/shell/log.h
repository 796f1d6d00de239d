#pragma once
// The logging category of the shell ("mervo.shell"): every failure that arises
// in main/shell/ is logged here once, with its detail, and so is what the
// start did about a restore that was cut off.
#include <QLoggingCategory>

namespace shell {
Q_DECLARE_LOGGING_CATEGORY(lcShell)
}  // namespace shell
