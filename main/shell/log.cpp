#include "main/shell/log.h"

namespace shell {
Q_LOGGING_CATEGORY(lcShell, "mervo.shell")
}  // namespace shell
