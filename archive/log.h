#pragma once
// The logging category of the archive room ("mervo.archive"): every failure of
// the zip unit and of the database snapshots is logged here once, where it
// arises, with its detail.
#include <QLoggingCategory>

namespace archive {
Q_DECLARE_LOGGING_CATEGORY(lcArchive)
}  // namespace archive
