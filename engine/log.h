#pragma once
// The engine room's log: every failure of the record databases and the
// settings file is written here once, where it arises, with its detail.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(engine_log)
