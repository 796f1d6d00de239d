// What the screen reader is told of a window that appears and takes the
// activation: the window's own showing, not each of its controls' the first
// time; a control shown later in a window that was on the screen is told; and
// the window a dialog was opened from is not told as activated while the
// dialog has the focus. The events are handed to the handlers as Qt 6.4 sends
// them while a screen reader listens, beside real showing and activation, and
// what reaches the bridge is recorded (tests/support/bridge_events.h).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QPushButton>
#include <QGuiApplication>
#include <QWindow>
#include <QTest>
#include <QWidget>
#include <memory>
#include <vector>

#include "ui/access_rules.h"
#include "tests/support/bridge_events.h"
#include "tests/support/qt_app.h"

namespace {

using testing_support::bridge_events;
using testing_support::send_to_handlers;

// Before the application and its access rules, whose handlers chain to it.
const bool recorder_installed = testing_support::install_bridge_recorder();

// The objects of the events of the type told since the last call.
std::vector<QObject*> told(QAccessible::Event type) {
    std::vector<QObject*> objects;
    for (const testing_support::BridgeEvent& e : bridge_events())
        if (e.type == type) objects.push_back(e.object);
    bridge_events().clear();
    return objects;
}

void send(QObject* object, QAccessible::Event type) {
    QAccessibleEvent event(object, type);
    send_to_handlers(&event);
}

// Shows the window as Qt tells of it: each control, then the window.
void show_telling(QWidget* window, const std::vector<QWidget*>& controls) {
    window->show();
    for (QWidget* control : controls) send(control, QAccessible::ObjectShow);
    send(window, QAccessible::ObjectShow);
}

// True once the window's platform window has the focus (the application's
// active window may be set before).
bool has_focus_soon(QWidget* window) {
    return QTest::qWaitFor([window] { return QGuiApplication::focusWindow() == window->windowHandle(); });
}

void send_activation_change(QWidget* window) {
    QAccessible::State active;
    active.active = true;
    QAccessibleStateChangeEvent event(window, active);
    send_to_handlers(&event);
}

class WindowEvents : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(recorder_installed);
        testing_support::app();
        ui::install_access_rules();
        window = std::make_unique<QWidget>();
        window->setGeometry(0, 0, 400, 300);
        first = new QPushButton(QStringLiteral("刷新"), window.get());
        second = new QPushButton(QStringLiteral("查询"), window.get());
        second->move(0, 40);
        bridge_events().clear();
    }

    std::unique_ptr<QWidget> window;
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
};

TEST_F(WindowEvents, AWindowShownTheFirstTimeIsToldWithoutItsControls) {
    show_telling(window.get(), {first, second});
    EXPECT_EQ(told(QAccessible::ObjectShow), std::vector<QObject*>{window.get()});

    // Later, in the window that is on the screen: told.
    auto* third = new QPushButton(QStringLiteral("删除"), window.get());
    third->show();
    send(third, QAccessible::ObjectShow);
    EXPECT_EQ(told(QAccessible::ObjectShow), std::vector<QObject*>{third});

    // Hidden and shown again: the screen reader may remember the controls as
    // hidden, so they are told.
    window->hide();
    show_telling(window.get(), {first, second});
    EXPECT_EQ(told(QAccessible::ObjectShow), (std::vector<QObject*>{first, second, window.get()}));
}

TEST_F(WindowEvents, TheWindowADialogWasOpenedFromIsNotToldAsActivated) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(has_focus_soon(window.get()));
    send_activation_change(window.get());
    EXPECT_EQ(told(QAccessible::StateChanged), std::vector<QObject*>{window.get()});

    auto* dialog = new QWidget(window.get(), Qt::Dialog);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(has_focus_soon(dialog));
    send_activation_change(window.get());
    send_activation_change(dialog);
    EXPECT_EQ(told(QAccessible::StateChanged), std::vector<QObject*>{dialog});

    // Any other change of the window's state is told.
    QAccessible::State disabled;
    disabled.disabled = true;
    QAccessibleStateChangeEvent change(window.get(), disabled);
    send_to_handlers(&change);
    EXPECT_EQ(told(QAccessible::StateChanged), std::vector<QObject*>{window.get()});

    delete dialog;
    window->activateWindow();
    ASSERT_TRUE(has_focus_soon(window.get()));
    send_activation_change(window.get());
    EXPECT_EQ(told(QAccessible::StateChanged), std::vector<QObject*>{window.get()});
}

}  // namespace
