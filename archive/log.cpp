/*
 * Defines the archive logging category that the header declares.
 */
#include "archive/log.h"

namespace archive {
Q_LOGGING_CATEGORY(lcArchive, "mervo.archive")
}  // namespace archive
