#pragma once
#include <QApplication>
#include <QString>

namespace testing_support {

// The one QApplication of a test program (offscreen unless the environment
// says otherwise), created on first use.
QApplication& app();

// A file that gives the offscreen platform one screen of this size and
// logical DPI (for QT_QPA_PLATFORM=offscreen:configfile=<file>); empty when
// it cannot be written.
QString offscreen_screen_config(int width, int height, int dpi);

}  // namespace testing_support
