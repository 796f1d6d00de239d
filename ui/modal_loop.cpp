#include "ui/modal_loop.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include "ui/hide_show.h"

namespace ui {

namespace {

bool is_menu_bar(const QWidget* widget) { return qobject_cast<const QMenuBar*>(widget) != nullptr; }

// Ends a modal loop when its window is closed (a close that the window accepts),
// never when it is only hidden.
class CloseWatcher : public QObject {
public:
    CloseWatcher(QWidget* window, QEventLoop* loop) : window_(window), loop_(loop) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Close) {
            // Whether the close was accepted shows once the window has handled
            // it. Windows built on WindowBase say so in a property; for others
            // a window that was visible and is hidden afterwards was closed. A
            // hidden window that refuses a close keeps its loop.
            QPointer<QWidget> window = window_;
            QPointer<QEventLoop> loop = loop_;
            const bool was_visible = window_->isVisible();
            window_->setProperty(kCloseAcceptedProperty, QVariant());
            QTimer::singleShot(0, loop_, [window, loop, was_visible] {
                if (!loop) return;
                if (!window) {
                    loop->quit();
                    return;
                }
                const QVariant accepted = window->property(kCloseAcceptedProperty);
                const bool closed = accepted.isValid() ? accepted.toBool() && !window->isVisible()
                                                       : was_visible && !window->isVisible();
                if (closed) loop->quit();
            });
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    QPointer<QEventLoop> loop_;
};

// The control of a window that has the keyboard, or that gets it when the
// window becomes active again; null when there is none. The menu bar (which
// takes the keyboard while its menus are walked) does not count.
QWidget* focus_control_of(QWidget* window) {
    if (window == nullptr) return nullptr;
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || focus->window() != window) focus = window->focusWidget();
    if (focus == nullptr || focus == window || is_menu_bar(focus)) return nullptr;
    return focus;
}

}  // namespace

void run_modal_loop(QWidget* window) {
    if (!window) return;
    QPointer<QWidget> guard = window;
    QEventLoop loop;
    CloseWatcher watcher(window, &loop);
    window->installEventFilter(&watcher);
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    // A dialog ends when it is answered (done() hides it without a close).
    if (auto* dialog = qobject_cast<QDialog*>(window))
        QObject::connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    // Hiding and showing all windows takes the window along while it is open.
    const ModalWindowEntry entry(window);
    // The window that had the keyboard when this one opened gets it back when
    // this one closes. The window manager would hand it to the window that
    // had it last, which may be another program's (the window may have come
    // forward from there, for example when a second copy of the program was
    // started), and the keyboard user would go on typing there.
    QPointer<QWidget> opener = QApplication::activeWindow();
    // And the control that had the keyboard in it gets it back: a window
    // that gets the keyboard back without it gives it to the first control
    // that takes it, or leaves it on the menu bar (Alt of an Alt+letter
    // that opened this window), and the screen reader user is lost.
    QPointer<QWidget> opener_focus = focus_control_of(opener);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    window->raise();
    window->activateWindow();
    loop.exec(QEventLoop::DialogExec);
    if (guard) guard->removeEventFilter(&watcher);
    QWidget* active = QApplication::activeWindow();
    const bool keyboard_left_with_it = active == nullptr || active == guard.data() || !active->isVisible();
    if (opener && opener != guard.data() && opener->isVisible() && keyboard_left_with_it) {
        opener->raise();
        opener->activateWindow();
    }
    // Unless the window's own code moved the keyboard meanwhile (to another
    // window or to another control of the opener).
    if (opener_focus && opener && opener_focus->isVisible() && opener_focus->window() == opener.data() &&
        opener_focus->isEnabled() && (keyboard_left_with_it || active == opener.data())) {
        QWidget* now = opener->focusWidget();
        if (now == nullptr || now == opener_focus.data() || is_menu_bar(now) || !now->isVisible())
            opener_focus->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace ui
