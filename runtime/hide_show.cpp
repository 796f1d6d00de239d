#include "runtime/hide_show.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "runtime/window_base.h"

namespace rt {

namespace {

std::vector<QPointer<QWidget>>& modal_stack() {
    static std::vector<QPointer<QWidget>> stack;
    return stack;
}

constexpr Qt::WindowStates kNotNormal = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

// Takes the minimised state off first, so that a hidden window is mapped as a
// normal one (a window shown while still minimised is mapped iconic), then
// shows it.
void show_restored(QWidget* window) {
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->setVisible(true);
}

void close_popups() {
    // A pop-up menu left open would hold the keyboard of a hidden program.
    for (int guard = 0; guard < 16; ++guard) {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr) break;
        popup->close();
    }
}

void give_keyboard_to(QWidget* window) {
    if (window == nullptr || !window->isVisible()) return;
    window->raise();
    window->activateWindow();
}

}  // namespace

QList<QWidget*> open_modal_windows() {
    QList<QWidget*> windows;
    for (const QPointer<QWidget>& window : modal_stack())
        if (window) windows.append(window.data());
    return windows;
}

QWidget* front_window(QWidget* main_window) {
    const QList<QWidget*> modal = open_modal_windows();
    for (auto it = modal.crbegin(); it != modal.crend(); ++it)
        if ((*it)->isVisible()) return *it;
    return main_window;
}

void hide_all_windows(const QStringList& names) {
    ProgramWindows& windows = ProgramWindows::instance();
    windows.set_all_hidden(true);
    close_popups();
    const QList<QWidget*> modal = open_modal_windows();
    for (auto it = modal.crbegin(); it != modal.crend(); ++it) (*it)->hide();
    for (const QString& name : names) windows.set_visible(name, false);
}

void show_all_windows(const QStringList& names, QWidget* main_window) {
    ProgramWindows& windows = ProgramWindows::instance();
    windows.set_all_hidden(false);
    const QList<QWidget*> modal = open_modal_windows();
    if (main_window != nullptr && (main_window->windowState() & kNotNormal))
        main_window->setWindowState(main_window->windowState() & ~kNotNormal);
    // The windows below the modal ones first, in list order ...
    for (const QString& name : names) {
        windows.set_opens_visible(name, true);
        QWidget* window = windows.window(name);
        if (window != nullptr && !modal.contains(window)) show_restored(window);
    }
    // ... then the modal windows in the order they were opened: each comes
    // above the window it was opened from and the last one is on top.
    for (QWidget* window : modal) show_restored(window);
    give_keyboard_to(front_window(main_window));
}

void toggle_all_windows(const QStringList& names, QWidget* main_window) {
    if (ProgramWindows::instance().all_hidden())
        show_all_windows(names, main_window);
    else
        hide_all_windows(names);
}

void bring_program_to_front(QWidget* main_window) {
    if (ProgramWindows::instance().all_hidden()) return;  // hidden in the tray: stays hidden
    QList<QWidget*> shown = open_modal_windows();
    if (main_window != nullptr) shown.prepend(main_window);
    for (QWidget* window : shown) {
        if (window->isVisible() && (window->windowState() & Qt::WindowMinimized))
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    give_keyboard_to(front_window(main_window));
}

ModalWindowEntry::ModalWindowEntry(QWidget* window) : window_(window) { modal_stack().emplace_back(window); }

ModalWindowEntry::~ModalWindowEntry() {
    auto& stack = modal_stack();
    for (auto it = stack.begin(); it != stack.end();) {
        if (it->isNull() || it->data() == window_)
            it = stack.erase(it);
        else
            ++it;
    }
}

}  // namespace rt
