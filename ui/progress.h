#pragma once
// Long work (a backup, a restore, clearing all data) runs on a thread of its
// own while a modal progress window says what is happening, to the eye and to
// a screen reader (its title, accessible name and the bar's name carry the
// text; the bar takes the focus, so it is announced with its value). The
// program's windows keep painting meanwhile; the window cannot be closed or
// escaped from before the work ends. It hides and shows with the program's
// other windows (the hot key) as the top modal window.
#include <QString>
#include <functional>

#include "common/progress_counter.h"

class QWidget;

namespace ui {

// Runs work and returns its result (false when it throws). The work counts
// its progress in the counter it is given (any unit; a total of 0 shows a
// moving bar) and must not touch windows, services or the databases of the
// GUI thread's handlers. Without a GUI application, or off the GUI thread,
// the work runs at once on the calling thread, with no window.
bool run_with_progress(const QString& text, const std::function<bool(common::ProgressCounter&)>& work,
                       QWidget* parent = nullptr);

// Called on the GUI thread with each progress window once it shows (tests);
// returns the previous observer. An empty function removes it.
using ProgressObserver = std::function<void(QWidget* window)>;
ProgressObserver set_progress_observer(ProgressObserver observer);

}  // namespace ui
