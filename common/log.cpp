#include "common/log.h"

namespace common {
Q_LOGGING_CATEGORY(lcCommon, "mervo.common")
}  // namespace common
