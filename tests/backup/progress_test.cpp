// The progress window of long work: what a screen reader is told, that the
// program's windows keep working while the work runs, and that it hides and
// shows with them.
#include <gtest/gtest.h>

#include <QEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "ui/hide_show.h"
#include "ui/progress.h"
#include "tests/support/accessibility.h"
#include "tests/support/qt_app.h"

namespace {

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    int painted = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++painted;
        return false;
    }
};

TEST(ProgressWindow, SpeaksChineseAndKeepsPaintingWhileTheWorkRuns) {
    testing_support::app();
    const QString text = QStringLiteral("正在备份数据，请稍候……");
    QPointer<QWidget> window;
    PaintCounter paints;
    ui::set_progress_observer([&](QWidget* w) {
        window = w;
        w->installEventFilter(&paints);
    });

    // While the work holds, the GUI thread must take the work's count into
    // the bar and paint; only then is the work let go. A GUI thread that
    // froze would leave the work waiting until it gives up and fails.
    std::atomic<bool> release{false};
    QString title, name, bar_name;
    bool closed_by_esc = true, hidden_with_the_program = false, back_on_top = false;
    int named_controls = -1;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!window) return;
        auto* bar = window->findChild<QProgressBar*>();
        if (bar == nullptr || bar->value() != bar->maximum() / 2 || paints.painted == 0) return;
        title = window->windowTitle();
        name = testing_support::accessible_name(window);
        bar_name = testing_support::accessible_name(bar);
        const auto controls = testing_support::focusable_controls(window);
        named_controls = controls.unnamed.isEmpty() ? controls.focusable : -1;
        QTest::keyClick(window, Qt::Key_Escape);
        closed_by_esc = !window->isVisible();
        // The hot key hides it with the other windows and brings it back on top.
        ui::hide_all_windows({});
        hidden_with_the_program = !window->isVisible();
        ui::show_all_windows({}, nullptr);
        back_on_top = window->isVisible() && ui::front_window(nullptr) == window;
        probe.stop();
        release = true;
    });
    probe.start(10);

    const bool result = ui::run_with_progress(text, [&](common::ProgressCounter& counter) {
        counter.total = 1000;
        counter.done = 500;
        for (int waited = 0; waited < 120000 && !release; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return release.load();
    });
    ui::set_progress_observer({});

    EXPECT_TRUE(result);
    EXPECT_EQ(title, text);
    EXPECT_EQ(name, text);
    EXPECT_EQ(bar_name, text);
    EXPECT_EQ(named_controls, 1);  // the bar takes the focus and is named
    EXPECT_FALSE(closed_by_esc);
    EXPECT_TRUE(hidden_with_the_program);
    EXPECT_TRUE(back_on_top);
    EXPECT_TRUE(window.isNull() || !window->isVisible());  // gone when the work ended
}

TEST(ProgressWindow, TheWorkGivesItsResultAndAThrowIsAFailure) {
    testing_support::app();
    EXPECT_TRUE(ui::run_with_progress(QStringLiteral("正在还原数据，请稍候……"), [](common::ProgressCounter&) { return true; }));
    EXPECT_FALSE(ui::run_with_progress(QStringLiteral("正在还原数据，请稍候……"), [](common::ProgressCounter&) { return false; }));
    EXPECT_FALSE(ui::run_with_progress(QStringLiteral("正在还原数据，请稍候……"),
                                       [](common::ProgressCounter&) -> bool { throw std::runtime_error("x"); }));
}

// Work that may stop has a button 取消 that takes the focus; the button (by
// Enter or Space), Esc and the close box each ask the work to stop, and the
// window says so and stays until the work has stopped.
TEST(ProgressWindow, WorkThatMayStopIsStoppedByTheButtonEscOrTheCloseBox) {
    testing_support::app();
    const QString text = QStringLiteral("正在下载升级文件，请稍候……");
    const struct {
        const char* how;
        std::function<void(QWidget* window, QPushButton* button)> stop;
    } ways[] = {
        {"Enter on 取消", [](QWidget*, QPushButton* button) { QTest::keyClick(button, Qt::Key_Return); }},
        {"Space on 取消", [](QWidget*, QPushButton* button) { QTest::keyClick(button, Qt::Key_Space); }},
        {"Esc", [](QWidget* window, QPushButton*) { QTest::keyClick(window, Qt::Key_Escape); }},
        {"the close box", [](QWidget* window, QPushButton*) { window->close(); }},
    };
    for (const auto& way : ways) {
        QPointer<QWidget> window;
        ui::set_progress_observer([&](QWidget* w) { window = w; });
        QString focus_name, stopping_title;
        QStringList tab_names;
        bool stayed = false;
        std::atomic<bool> asked{false};
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (!window) return;
            probe.stop();
            auto* button = window->findChild<QPushButton*>(QStringLiteral("按钮_取消"));
            ASSERT_NE(button, nullptr);
            focus_name = testing_support::accessible_name(window->focusWidget());
            const auto controls = testing_support::focusable_controls(window);
            EXPECT_TRUE(controls.unnamed.isEmpty()) << way.how;
            EXPECT_EQ(controls.focusable, 2) << way.how;  // the button, then the bar
            way.stop(window, button);
            stayed = window->isVisible();
            stopping_title = window->windowTitle();
            asked = true;
        });
        probe.start(10);
        bool saw_the_request = false;
        const bool result = ui::run_with_progress(
            text,
            [&](common::ProgressCounter& counter) {
                counter.total = 100;
                counter.done = 10;
                while (!counter.cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                while (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                saw_the_request = true;
                return false;
            },
            nullptr, ui::Stopping::allowed);
        ui::set_progress_observer({});
        EXPECT_FALSE(result) << way.how;
        EXPECT_TRUE(saw_the_request) << way.how;
        EXPECT_EQ(focus_name, QStringLiteral("取消")) << way.how;
        EXPECT_TRUE(stayed) << way.how;
        EXPECT_EQ(stopping_title, QStringLiteral("正在停止，请稍候……")) << way.how;
        EXPECT_TRUE(window.isNull() || !window->isVisible()) << way.how;
    }
}

}  // namespace
