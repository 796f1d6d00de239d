#pragma once
// The archive room's log: every failure of the zip unit and of the database
// snapshots is written here once, where it arises, with its detail.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(archive_log)
