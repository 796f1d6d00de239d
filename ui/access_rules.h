#pragma once
// Rules that make every window of the programs usable from the keyboard and
// with a screen reader, installed once for the whole application:
//
// - A program window announces itself as a dialog (while it is modal) or a
//   frame, with its caption as its name; a window without a caption is named
//   by its window name without the "窗口_" prefix.
// - One key, one action: when several controls of a window claim the same
//   accelerator, the control of the window acts (a button before a label's
//   buddy, a group box, a shortcut action and a menu-bar title), so that one
//   press always does the same thing. A menu-bar title that loses its key
//   stays reachable from the menu bar: Alt alone or F10, then the arrow keys
//   or the title's letter.
// - F10 opens the first menu of a window's menu bar with its first item, the
//   bar holding the keyboard as after the menu's Alt+letter (Left and Right
//   walk the menus, Esc twice gives the keyboard back).
// - The drop-down lists of every window that is shown carry their label
//   (label_drop_down_lists in ui/window_base.h), also in windows that
//   the program does not build itself, such as the print preview.
// - The control holding the keyboard focus carries a thick focus mark.
// - What the screen reader needs beyond Qt's AT-SPI bridge: a drop-down
//   list's value, a box's whole text, the current row of a list, the first
//   Tab into a box, menus that Alt+letter opens (ui/screen_reader.h).
// - Qt's own dialogs (file and folder choosers, message boxes, the printer
//   dialog) are always Qt's widgets, which speak the installed Chinese
//   translation, never the desktop's native dialogs.
// - A window that has never been shown sends the screen reader no events of
//   its controls' content (ui/unshown_windows.h).
// - Report lists show the screen reader plain table cells, which it may keep
//   (ui/report_list_access.h), and tell it once of the focus, by their
//   current row (ui/row_focus.h).
// - A window that appears is told, not each of its controls, and the window
//   it came from is not told as activated (ui/window_events.h).
#include <QColor>
#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <vector>

class QObject;
class QWidget;

namespace ui {

// Installs the rules into the running QApplication; later calls do nothing.
// Every program window (WindowBase, the main window) calls it when it is made.
void install_access_rules();

// The name a screen reader announces for a top-level window.
QString window_accessible_name(const QWidget* window);

// ---- accelerators ----

// What claims an accelerator, in the order in which they win a shared key.
enum class AcceleratorKind { button, label, group_box, action, menu_title };

struct Accelerator {
    QKeySequence key;
    AcceleratorKind kind;
    QObject* owner;  // the button, label, group box or action; for a menu title its action
    QString text;    // caption or action text, for messages
};

// Every accelerator of the window's visible and enabled controls, its menu
// bar's titles and its shortcut actions, in the order of the window's focus
// chain.
std::vector<Accelerator> window_accelerators(QWidget* window);

// The accelerator that acts when key is pressed in the window; null when none.
// It points into accelerators: a list that is gone once the call ends (a
// temporary) is refused.
const Accelerator* acting_accelerator(const std::vector<Accelerator>& accelerators, const QKeySequence& key);
const Accelerator* acting_accelerator(std::vector<Accelerator>&& accelerators, const QKeySequence& key) = delete;

// Keys of the window that more than one accelerator claims where the rule does
// not make one of them the only action: several owners of the winning kind,
// or a loser that the menu bar does not keep reachable. Each entry reads
// "Alt+A: 增加病例记录(&a), 关于(&a)".
QStringList accelerator_clashes(QWidget* window);

// ---- the focus mark ----

// The mark: a band of kFocusMarkWidth pixels, kFocusMarkOutside of them
// outside the focused control, in kFocusMarkColour.
inline constexpr int kFocusMarkWidth = 4;
inline constexpr int kFocusMarkOutside = 3;
inline const QColor kFocusMarkColour = QColor(0, 80, 230);

// The widget that draws the mark (null before any control took the focus).
QWidget* focus_mark();

}  // namespace ui
