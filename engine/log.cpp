#include "engine/log.h"

namespace engine {
Q_LOGGING_CATEGORY(lcEngine, "mervo.engine")
}  // namespace engine
