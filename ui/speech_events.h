#pragma once
// The accessibility events of the whole application, put in the order and
// completed with what a screen reader needs to speak each step (Orca 43 over
// Qt 6.4's AT-SPI bridge):
//
// - A box that takes the focus reports its caret (and selection) before its
//   focus: Orca then takes the box as the focus silently and says nothing of
//   the focus that follows, so the first Tab into an empty box was silent.
//   The caret and selection events of a control that has the focus but whose
//   focus event has not been passed on yet wait for that focus event and
//   follow it.
// - A box that loses the focus drops its selection (Qt's one-line box does,
//   on Tab or a click elsewhere), and Orca, told so before it hears of the
//   next control's focus, said "text unselected" on every Tab out of a box
//   whose text was selected. That event is not passed on: a box without the
//   focus has no selection to speak of.
// - A list or tree that takes the focus speaks only "… tree": the bridge
//   offers Orca no selected child to read. After its focus, the view's current
//   row (the one Enter acts on, see item_views.h) takes the focus as well, so
//   that it is read whole; arrows in a list of one row then have a row to read.
// - A list or tree whose current row changes while it does not have the
//   keyboard does not tell of that row as focused: Qt 6.4's tree view does,
//   wherever the keyboard is, and Orca read a row of a list (listed again
//   after a physician was added) while the keys went to the box the user was
//   typing in. The row is told when the list takes the keyboard.
// - A drop-down list whose value changes says nothing: Orca ignores the name
//   change of a drop-down list and finds no selected item. While it has the
//   focus and is closed, its current item becomes the current and selected
//   item of its pop-up list and takes the focus, so the new value is spoken.
// - A window that comes back after all were hidden says nothing when Orca
//   still takes it for the active window with the same focus as before the
//   hiding (it keeps that state when the hiding was not started by a key,
//   e.g. a click on the tray icon): the window's activation and the focus of
//   its control then change nothing for it. The first focus in that window
//   once it is active is therefore preceded by a focus on the window itself,
//   which Orca reads as it reads a window that opens (a message box with its
//   title and text), and a window that becomes active without a focus event
//   of its own has its focused control's focus sent again. When Orca has
//   already presented the window, the window's focus changes nothing for it.
// - A menu that opens from a menu bar spoke only its first item, never its
//   name: the bar's title takes the focus just before the item, and Orca
//   drops a focus event that a newer one follows before it has read it. The
//   first item's focus now follows the title's a moment later, so that the
//   menu's name is spoken, then its item.
class QWidget;

namespace ui {

// Installs the handler of the application's accessibility events; later calls
// do nothing.
void install_speech_events();

// Announces window, and then its focused control, once it is active again
// (see above); "show all" calls it for the window that takes the keyboard.
void announce_window_on_return(QWidget* window);

}  // namespace ui
