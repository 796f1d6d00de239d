#pragma once
// Clicks on the program's tray icon, as the user makes them, also while a
// modal window or a message box is open.
//
// Qt reports clicks on an X11 tray icon (an icon docked into the tray by the
// XEmbed protocol) through QSystemTrayIcon::activated, on the press of the
// button, and not at all while a modal window blocks the program's other
// windows (the icon is one of them). Here every release of the left button on
// the icon is one click, so a double click is two, and the right button pops
// up the icon's menu, whatever window is open. Where the tray is another
// protocol (a StatusNotifier host over D-Bus), its activations are the clicks:
// a trigger and a double click one click each, a context request the right
// button.
#include <functional>

class QSystemTrayIcon;

namespace ui {

enum class TrayClick {
    left_released = 1,   // each release of the left button
    right_released = 3,  // the right button, or the context-menu key
};

// Reports the clicks on the icon to handler, on the GUI thread, a left click
// a moment (about a third of a second) after it was made, so that a screen
// reader has seen the click before the windows change; after the handler of
// the right button the icon's menu (QSystemTrayIcon::contextMenu) pops up at
// the mouse cursor with its first item active, which the screen reader
// announces. Call once per icon, after the QApplication exists.
void watch_tray_clicks(QSystemTrayIcon* icon, std::function<void(TrayClick)> handler);

}  // namespace ui
