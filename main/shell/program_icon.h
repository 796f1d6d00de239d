#pragma once
#include <QIcon>

namespace shell {

// The program's 32 x 32 icon (window and tray).
QIcon program_icon();

}  // namespace shell
