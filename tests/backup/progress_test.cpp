// The progress window of long work: what a screen reader is told, that the
// program's windows keep working while the work runs, and that it hides and
// shows with them.
#include <gtest/gtest.h>

#include <QEvent>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QtTest/QTest>
#include <atomic>
#include <chrono>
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

}  // namespace
