#pragma once
// The modal loop every modal window, message box and file dialog runs in.
class QWidget;

namespace ui {

// Set by a window's close handler (WindowBase does) to tell whether it
// accepted a close; the modal loop reads it.
inline constexpr char kCloseAcceptedProperty[] = "mervo_close_accepted";

// The modal loop: shows the window application-modal and runs a nested event
// loop until the window is closed or destroyed (a dialog: until it is
// answered). Hiding does not end it: while it runs, the window is one of the
// open modal windows that hiding and showing all windows take along
// (ui/hide_show.h). Message boxes and file dialogs run in it too.
void run_modal_loop(QWidget* window);

}  // namespace ui
