#pragma once
// What a screen reader says of every window of the three programs and the
// report preview: the places where Qt 6.4's AT-SPI bridge leaves Orca without
// the words, closed once for the whole application.
//
// - a drop-down list speaks its value, on focus and when it changes, and a
//   one-line box its whole text (accessible_boxes.h);
// - the first Tab into a box is spoken, a list that takes the focus speaks
//   its current row, a menu opened from the menu bar its name before its
//   first item (speech_events.h);
// - a menu item that opens a submenu says so (accessible_menu_items.h);
// - Alt+letter leaves the menu it opened open (menu_keys.h).
namespace ui {

// Installs all of it into the running QApplication; later calls do nothing.
// install_access_rules (ui/access_rules.h) calls it for every program.
void install_screen_reader_fixes();

}  // namespace ui
