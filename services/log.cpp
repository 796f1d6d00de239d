/*
 * Defines the services' logging category declared in the header.
 */
#include "services/log.h"

namespace services {
Q_LOGGING_CATEGORY(lcServices, "mervo.services")
}  // namespace services
