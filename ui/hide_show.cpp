#include "ui/hide_show.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "ui/speech_events.h"
#include "ui/window_base.h"

namespace ui {

namespace {

std::vector<QPointer<QWidget>>& modal_stack() {
    static std::vector<QPointer<QWidget>> stack;
    return stack;
}

// The other windows of the process that "hide all" hid, for "show all".
std::vector<QPointer<QWidget>>& hidden_other_windows() {
    static std::vector<QPointer<QWidget>> windows;
    return windows;
}

constexpr Qt::WindowStates kNotNormal = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

// ---- the order in which windows were opened ----

// A window's place in the opening order: the later, the higher it lies.
constexpr char kOpenedOrderProperty[] = "rt_opened_order";

quint64 next_opened_order = 0;
bool restoring_windows = false;  // "show all" shows windows again; that is no opening

void note_opened(QWidget* window) { window->setProperty(kOpenedOrderProperty, ++next_opened_order); }

quint64 opened_order(const QWidget* window) { return window->property(kOpenedOrderProperty).toULongLong(); }

// Notes every window of the application when it is shown by the program (not
// when the window system maps it again after a minimise).
class WindowOrder final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType() && !restoring_windows) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow()) note_opened(widget);
        }
        return false;
    }
};

// Marks the time of "show all" showing windows again.
class Restoring {
public:
    Restoring() { restoring_windows = true; }
    ~Restoring() { restoring_windows = false; }
    Restoring(const Restoring&) = delete;
    Restoring& operator=(const Restoring&) = delete;
};

// ---- the stacked windows ----

// A window of the process that the program does not make itself and that lies
// on the screen: an ordinary window or dialog, not a pop-up, tool tip or a
// window outside the window manager's care (such as a docked tray icon).
bool is_other_window(QWidget* widget, const QList<QWidget*>& modal) {
    if (!widget->isWindow() || !widget->isVisible() || widget->testAttribute(Qt::WA_DontShowOnScreen)) return false;
    const Qt::WindowType type = widget->windowType();
    if (type != Qt::Window && type != Qt::Dialog) return false;
    if (widget->windowFlags() & Qt::BypassWindowManagerHint) return false;
    return !modal.contains(widget) && !ProgramWindows::instance().contains(widget);
}

QList<QWidget*> other_windows_on_screen(const QList<QWidget*>& modal) {
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (is_other_window(widget, modal)) windows.append(widget);
    return windows;
}

// The modal windows and the given other windows, bottom to top: in the order
// they were opened (the modal windows' own order where that is not known).
QList<QWidget*> in_opening_order(QList<QWidget*> modal, const QList<QWidget*>& others) {
    for (QWidget* window : others)
        if (!modal.contains(window)) modal.append(window);
    std::stable_sort(modal.begin(), modal.end(),
                     [](const QWidget* a, const QWidget* b) { return opened_order(a) < opened_order(b); });
    return modal;
}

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
    QToolTip::hideText();
}

void give_keyboard_to(QWidget* window) {
    if (window == nullptr || !window->isVisible()) return;
    window->raise();
    window->activateWindow();
}

}  // namespace

void keep_window_order() {
    static QPointer<WindowOrder> order;
    if (order || QCoreApplication::instance() == nullptr) return;
    order = new WindowOrder(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(order);
}

QList<QWidget*> open_modal_windows() {
    QList<QWidget*> windows;
    for (const QPointer<QWidget>& window : modal_stack())
        if (window) windows.append(window.data());
    return windows;
}

namespace {

// The modal windows and the other windows on the screen, bottom to top.
QList<QWidget*> stacked_windows() {
    const QList<QWidget*> modal = open_modal_windows();
    return in_opening_order(modal, other_windows_on_screen(modal));
}

// The top visible one of the stacked windows, else main_window.
QWidget* top_visible(const QList<QWidget*>& stacked, QWidget* main_window) {
    for (auto it = stacked.crbegin(); it != stacked.crend(); ++it)
        if ((*it)->isVisible()) return *it;
    return main_window;
}

}  // namespace

QWidget* front_window(QWidget* main_window) { return top_visible(stacked_windows(), main_window); }

void hide_all_windows(const QStringList& names) {
    ProgramWindows& windows = ProgramWindows::instance();
    windows.set_all_hidden(true);
    close_popups();
    const QList<QWidget*> modal = open_modal_windows();
    const QList<QWidget*> others = other_windows_on_screen(modal);
    // Remembered until "show all", also across a second "hide all".
    for (QWidget* window : others) hidden_other_windows().emplace_back(window);
    // The window with the keyboard goes last. A window of the program still
    // on the screen when the active one goes would be handed the keyboard by
    // the window manager (and by the program, for a window that a modal one
    // stops blocking), and the screen reader would announce a window that is
    // on its way out. So the program's own windows go first, then the
    // stacked ones from the bottom up, and the active window after all
    // others: when it goes, no window of the program is left to take the
    // keyboard.
    QList<QWidget*> order;
    for (const QString& name : names) {
        QWidget* window = windows.window(name);
        if (window != nullptr && !modal.contains(window)) order.append(window);
    }
    for (QWidget* window : in_opening_order(modal, others))
        if (!order.contains(window)) order.append(window);
    if (QWidget* active = QApplication::activeWindow(); active != nullptr && order.removeAll(active) > 0)
        order.append(active);
    for (QWidget* window : order) window->hide();
    // And the windows not open now open hidden.
    for (const QString& name : names) windows.set_visible(name, false);
}

void show_all_windows(const QStringList& names, QWidget* main_window) {
    ProgramWindows& windows = ProgramWindows::instance();
    const bool was_hidden = windows.all_hidden();
    windows.set_all_hidden(false);
    const QList<QWidget*> modal = open_modal_windows();
    QList<QWidget*> others;
    for (const QPointer<QWidget>& window : hidden_other_windows())
        if (window && !others.contains(window.data()) && !ProgramWindows::instance().contains(window.data()))
            others.append(window.data());
    hidden_other_windows().clear();

    const Restoring restoring;
    const bool was_not_normal = main_window != nullptr && (main_window->windowState() & kNotNormal);
    if (was_not_normal) main_window->setWindowState(main_window->windowState() & ~kNotNormal);
    // The program's windows below the stacked ones first, in list order ...
    for (const QString& name : names) {
        windows.set_opens_visible(name, true);
        QWidget* window = windows.window(name);
        if (window != nullptr && !modal.contains(window)) show_restored(window);
    }
    // ... then the modal windows and the other windows in the order they were
    // opened: each comes above the window it was opened from and the last one
    // is on top.
    for (QWidget* window : in_opening_order(modal, others)) show_restored(window);
    QWidget* front = front_window(main_window);
    give_keyboard_to(front);
    // The screen reader may still take the window for the active one, with
    // the focus it had before the hiding, and then says nothing of it. The
    // same holds for a main window made normal again: minimising tells it of
    // no deactivation (the window manager hands the activation to a frame of
    // its own), and a maximised one keeps the activation throughout.
    if ((was_hidden || was_not_normal) && front != nullptr && front->isVisible()) announce_window_on_return(front);
}

void toggle_all_windows(const QStringList& names, QWidget* main_window) {
    if (ProgramWindows::instance().all_hidden())
        show_all_windows(names, main_window);
    else
        hide_all_windows(names);
}

void bring_program_to_front(QWidget* main_window) {
    if (ProgramWindows::instance().all_hidden()) return;  // hidden in the tray: stays hidden
    const QList<QWidget*> stacked = stacked_windows();
    QList<QWidget*> shown = stacked;
    if (main_window != nullptr) shown.prepend(main_window);
    for (QWidget* window : shown) {
        if (window->isVisible() && (window->windowState() & Qt::WindowMinimized))
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    give_keyboard_to(top_visible(stacked, main_window));
}

ModalWindowEntry::ModalWindowEntry(QWidget* window) : window_(window) {
    keep_window_order();
    // Opened now; a window that opens hidden (the program is hidden) keeps
    // this place.
    note_opened(window);
    modal_stack().emplace_back(window);
}

ModalWindowEntry::~ModalWindowEntry() {
    auto& stack = modal_stack();
    for (auto it = stack.begin(); it != stack.end();) {
        if (it->isNull() || it->data() == window_)
            it = stack.erase(it);
        else
            ++it;
    }
}

}  // namespace ui
