#pragma once
// Hiding and showing every window of the program at once (the hot key, the
// tray icon, a second copy of the program).
//
// What decides is the program's own shown/hidden state (ProgramWindows), never
// a window state: a window manager changes minimised and maximised states on
// its own and reports them late, so a decision taken from them misses.
// "Hide all" withdraws the windows without minimising them first (a minimised
// window drags its dialogs into the iconic state with it), the window with
// the keyboard last, so that no window of the program is handed the keyboard
// (and announced by the screen reader) on the way out; "show all" brings
// every window back un-minimised: first the program's windows, then the
// stacked windows in the order they were opened, so that each lies above the
// window it was opened from, and the top one takes the keyboard.
//
// The stacked windows are
// - the modal windows, those in the modal loop (run_modal_loop): modal
//   program windows, message boxes and file dialogs. Hiding does not end
//   their loop; they come back with "show all";
// - the other windows of the process that were on the screen when all were
//   hidden: windows that the program does not make itself, such as the report
//   library's print preview and its dialogs (a library with a loop of its own
//   that, like ours, does not end when its window is hidden). "Hide all"
//   remembers exactly which of them it hid, and "show all" shows those and no
//   others.
// The order in which windows were opened is kept for every window shown from
// the moment the first program window registers (ProgramWindows) or the first
// modal loop runs.
#include <QList>
#include <QStringList>

class QWidget;

namespace ui {

// Hides the named windows (and those that open later, until "show all"), the
// open modal windows, the other windows of the process on the screen, open
// pop-up menus and tool tips; the program is then hidden.
void hide_all_windows(const QStringList& names);
// Shows the named windows, the open modal windows and the other windows that
// "hide all" hid, un-minimised, the main window normal (neither minimised nor
// maximised), the top stacked window (else main_window) raised and active;
// the program is then shown.
void show_all_windows(const QStringList& names, QWidget* main_window);
// Hides all when the program is shown, shows all when it is hidden.
void toggle_all_windows(const QStringList& names, QWidget* main_window);

// For a second copy of the program: a shown program comes forward, the main
// window and the stacked windows un-minimised, the top one active; a hidden
// one stays hidden.
void bring_program_to_front(QWidget* main_window);

// The modal windows open now, in the order they were opened (the last is on
// top). run_modal_loop adds a window for the time of its loop.
QList<QWidget*> open_modal_windows();
// The window that takes the keyboard: the top visible stacked window (a modal
// window or another window of the process, by opening order), else
// main_window.
QWidget* front_window(QWidget* main_window);

// Adds a window to the open modal windows for its lifetime (run_modal_loop).
class ModalWindowEntry {
public:
    explicit ModalWindowEntry(QWidget* window);
    ~ModalWindowEntry();
    ModalWindowEntry(const ModalWindowEntry&) = delete;
    ModalWindowEntry& operator=(const ModalWindowEntry&) = delete;

private:
    QWidget* window_;
};

// Starts keeping the order in which the application's windows are opened
// (once per application; ProgramWindows and the modal loop call it).
void keep_window_order();

}  // namespace ui
