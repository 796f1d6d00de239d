#include "archive/log.h"

Q_LOGGING_CATEGORY(archive_log, "mervo.archive")
