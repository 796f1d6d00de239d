#pragma once
#include <QApplication>

namespace testing_support {

// The one QApplication of a test program (offscreen unless the environment
// says otherwise), created on first use.
QApplication& app();

}  // namespace testing_support
