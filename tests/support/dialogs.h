#pragma once
// Inspecting a modal dialog that a call shows and waits on.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace testing_support {

// Runs `open` (which shows a modal dialog of type T and returns when it is
// closed) and, once the dialog is on screen, `inspect` on it; inspect closes
// it. False when no such dialog showed.
template <typename T>
bool while_shown(const std::function<void()>& open, const std::function<void(T*)>& inspect) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<T*>(w);
            if (dialog == nullptr || !dialog->isVisible() || seen) continue;
            seen = true;
            poll.stop();
            inspect(dialog);
            return;
        }
    });
    poll.start();
    open();
    poll.stop();
    return seen;
}

}  // namespace testing_support
