#include "engine/log.h"

Q_LOGGING_CATEGORY(engine_log, "mervo.engine")
