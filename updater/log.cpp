/*
 * Defines the updater's logging category, named mervo.updater.
 */
#include "updater/log.h"

namespace updater {
Q_LOGGING_CATEGORY(lcUpdater, "mervo.updater")
}  // namespace updater
