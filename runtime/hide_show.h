#pragma once
// Hiding and showing every window of the program at once (the hot key, the
// tray icon, a second copy of the program).
//
// What decides is the program's own shown/hidden state (ProgramWindows), never
// a window state: a window manager changes minimised and maximised states on
// its own and reports them late, so a decision taken from them misses.
// "Hide all" withdraws the windows without minimising them first (a minimised
// window drags its dialogs into the iconic state with it); "show all" brings
// every window back un-minimised: first the program's windows, then the modal
// windows in the order they were opened, so that each lies above the window
// it was opened from, and the top one takes the keyboard.
//
// The modal windows are the windows in the modal loop (run_modal_loop):
// modal program windows, message boxes and file dialogs. Hiding does not end
// their loop; they come back with "show all".
#include <QList>
#include <QStringList>

class QWidget;

namespace rt {

// Hides the named windows (and those that open later, until "show all"), the
// open modal windows and open pop-up menus; the program is then hidden.
void hide_all_windows(const QStringList& names);
// Shows the named windows and the open modal windows un-minimised, the main
// window normal (neither minimised nor maximised), the top modal window (else
// main_window) raised and active; the program is then shown.
void show_all_windows(const QStringList& names, QWidget* main_window);
// Hides all when the program is shown, shows all when it is hidden.
void toggle_all_windows(const QStringList& names, QWidget* main_window);

// For a second copy of the program: a shown program comes forward, the main
// window and the modal windows un-minimised, the top one active; a hidden one
// stays hidden.
void bring_program_to_front(QWidget* main_window);

// The modal windows open now, in the order they were opened (the last is on
// top). run_modal_loop adds a window for the time of its loop.
QList<QWidget*> open_modal_windows();
// The window that takes the keyboard: the top visible modal window, else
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

}  // namespace rt
