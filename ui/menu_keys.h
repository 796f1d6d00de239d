#pragma once
// Alt+letter opens a menu of the menu bar and leaves it open, also while a
// screen reader listens.
//
// While an AT-SPI client listens to the keyboard, Qt's bridge holds every key
// press until the client has seen it and then posts it again. The shortcut
// Alt+letter acts at once and opens the menu; the held Alt press arrives after
// it, at the open menu, which closes on Alt as on a press of its own. A press
// of Alt that was made before a menu opened and reaches it only now is
// dropped.
class QApplication;

namespace ui {

// Installs the rule into the application; later calls do nothing.
void keep_menus_open_on_late_alt(QApplication* application);

}  // namespace ui
