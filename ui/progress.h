#pragma once
// Long work (a backup, a restore, clearing all data, a download) runs on a
// thread of its own while a modal progress window says what is happening, to
// the eye and to a screen reader (its title, accessible name and the bar's
// name carry the text). The program's windows keep painting meanwhile. It
// hides and shows with the program's other windows (the hot key) as the top
// modal window.
//
// Work that must not stop half done (a backup, a restore) has a window
// without a button: it cannot be closed or escaped from, and its bar takes
// the focus, so it is announced with its value. Work that may stop (a
// download) has a button 取消 that takes the focus (the bar is next on Tab):
// the button, Esc and the close box ask the work to stop (the counter's
// `cancelled`), the window says it is stopping and closes when the work has
// returned.
#include <QString>
#include <functional>

#include "common/progress_counter.h"

class QWidget;

namespace ui {

enum class Stopping {
    refused,  // no button; the window stays until the work ends
    allowed,  // a button 取消 (and Esc and the close box) asks the work to stop
};

// Runs work and returns its result (false when it throws). The work counts
// its progress in the counter it is given (any unit; a total of 0 shows a
// moving bar), heeds its `cancelled` where stopping is allowed, and must not
// touch windows, services or the databases of the GUI thread's handlers.
// Without a GUI application, or off the GUI thread, the work runs at once on
// the calling thread, with no window.
bool run_with_progress(const QString& text, const std::function<bool(common::ProgressCounter&)>& work,
                       QWidget* parent = nullptr, Stopping stopping = Stopping::refused);

// Called on the GUI thread with each progress window once it shows (tests);
// returns the previous observer. An empty function removes it.
using ProgressObserver = std::function<void(QWidget* window)>;
ProgressObserver set_progress_observer(ProgressObserver observer);

}  // namespace ui
