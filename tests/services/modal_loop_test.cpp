#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "services/services.h"
#include "ui/modal_loop.h"
#include "ui/window_base.h"
#include "tests/support/qt_app.h"
#include "tests/support/scripted_services.h"

namespace {

class GuardedWindow : public QWidget {
public:
    int refusals_left = 0;
    int close_events = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++close_events;
        if (refusals_left > 0) {
            --refusals_left;
            event->ignore();
        } else {
            event->accept();
        }
    }
};

TEST(ModalLoop, HidingKeepsTheLoopAndOnlyAnAcceptedCloseEndsIt) {
    testing_support::app();
    GuardedWindow window;
    window.refusals_left = 1;
    QStringList steps;
    QTimer::singleShot(10, &window, [&] {
        window.hide();  // the hot key hides every window
        steps << "hidden";
        QTimer::singleShot(10, &window, [&] {
            steps << QString("visible-after-hide:%1").arg(window.isVisible());
            window.show();
            window.close();  // refused by the window
            QTimer::singleShot(10, &window, [&] {
                steps << QString("still-open:%1").arg(window.isVisible());
                window.close();  // accepted
            });
        });
    });
    ui::run_modal_loop(&window);
    EXPECT_EQ(steps, (QStringList{"hidden", "visible-after-hide:0", "still-open:1"}));
    EXPECT_EQ(window.close_events, 2);
    EXPECT_FALSE(window.isVisible());
}

TEST(ModalLoop, EndsWhenTheWindowIsDestroyed) {
    testing_support::app();
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    QTimer::singleShot(10, window, [window] { window->close(); });
    // A loop that never ends fails the test instead of hanging it: the
    // watchdog ends every running event loop (the modal loop is the only one).
    bool watchdog_fired = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        watchdog_fired = true;
        QCoreApplication::exit(1);
    });
    watchdog.start(30000);
    QPointer<QWidget> alive = window;
    ui::run_modal_loop(window);
    EXPECT_FALSE(watchdog_fired) << "the modal loop ran on after its window was destroyed";
    EXPECT_TRUE(alive.isNull());
    delete alive.data();
}

// The window that opened a modal window gets the keyboard back when it
// closes: a window manager would otherwise hand it to whatever window of any
// program had it last, and a keyboard user goes on typing elsewhere.
TEST(ModalLoop, TheOpenerHasTheKeyboardAgainWhenTheWindowCloses) {
    testing_support::app();
    QWidget opener;
    opener.show();
    opener.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&opener));
    QWidget window;
    QWidget elsewhere;  // stands for the window that had the keyboard before
    QTimer::singleShot(10, &window, [&] {
        elsewhere.show();
        elsewhere.activateWindow();
        QTimer::singleShot(10, &window, [&] {
            window.activateWindow();  // the user comes back and closes it
            QTimer::singleShot(10, &window, [&] {
                elsewhere.hide();  // the program that had it last is not ours
                window.close();
            });
        });
    });
    ui::run_modal_loop(&window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return opener.isActiveWindow(); }, 10000));
}

// The control that had the keyboard in the opener has it again when the
// window closes, also when the opener's menu bar took the keyboard meanwhile
// (the Alt of an Alt+letter); a control that the window's own code chose
// keeps it.
TEST(ModalLoop, TheControlThatHadTheKeyboardHasItAgain) {
    testing_support::app();
    struct Row {
        const char* name;
        bool code_moves_focus;  // the window's code gives the list the keyboard
        QWidget* (*expected)(QLineEdit*, QListWidget*);
    };
    const Row rows[] = {
        {"menu bar took it", false, [](QLineEdit* box, QListWidget*) -> QWidget* { return box; }},
        {"code moved it", true, [](QLineEdit*, QListWidget* list) -> QWidget* { return list; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QMainWindow opener;
        opener.menuBar()->addMenu(QStringLiteral("查看(&k)"))->addAction(QStringLiteral("数据概览"));
        auto* client = new QWidget;
        auto* box = new QLineEdit(client);
        auto* list = new QListWidget(client);
        list->move(0, 40);
        opener.setCentralWidget(client);
        opener.show();
        opener.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&opener));
        box->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 2000));
        QWidget window;
        QTimer::singleShot(10, &window, [&] {
            opener.menuBar()->setFocus(Qt::MenuBarFocusReason);
            if (row.code_moves_focus) list->setFocus();
            window.close();
        });
        ui::run_modal_loop(&window);
        QWidget* expected = row.expected(box, list);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == expected; }, 2000))
            << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    }
}

TEST(ScriptedServices, AnswersFromTheScriptThenDefaultsAndRecordsEverything) {
    testing_support::ScriptedServices s;
    s.answers = {services::MsgAnswer::Cancel};
    auto& api = services::current();
    EXPECT_EQ(api.message_box("a", "提示", services::MsgIcon::Question, services::MsgButtons::OkCancel), services::MsgAnswer::Cancel);
    EXPECT_EQ(api.message_box("b", "", services::MsgIcon::Information, services::MsgButtons::OkCancel), services::MsgAnswer::Ok);
    EXPECT_EQ(api.message_box("c", "x", services::MsgIcon::Question, services::MsgButtons::YesNo), services::MsgAnswer::Yes);
    ASSERT_EQ(s.boxes.size(), 3u);
    EXPECT_EQ(s.boxes[1].title, QString("信息："));
    EXPECT_THROW(api.end_at_once(), testing_support::EndedAtOnce);
    EXPECT_TRUE(s.ended);
    for (int i = 0; i < 100; ++i) {
        const int v = api.random_int(1000, 99999);
        EXPECT_GE(v, 1000);
        EXPECT_LE(v, 99999);
    }
}

TEST(QtServicesRandom, StaysWithinBoundsAndRepeatsForOneSeed) {
    services::QtServices a, b;
    a.seed_random(42);
    b.seed_random(42);
    for (int i = 0; i < 1000; ++i) {
        const int v = a.random_int(1000, 99999);
        EXPECT_EQ(v, b.random_int(1000, 99999));
        EXPECT_GE(v, 1000);
        EXPECT_LE(v, 99999);
    }
}

}  // namespace

namespace {

class RefusingWindow : public ui::WindowBase {
public:
    RefusingWindow() : ui::WindowBase(QStringLiteral("窗口_测试")) {}
    bool refuse = true;

protected:
    bool may_close() override { return !refuse; }
};

TEST(ModalLoop, AHiddenWindowThatRefusesACloseKeepsItsLoop) {
    testing_support::app();
    ui::ProgramWindows::instance().reset();
    RefusingWindow window;
    bool open_after_refusal = false;
    QTimer::singleShot(10, &window, [&] {
        window.hide();
        window.close();  // refused while hidden
        QTimer::singleShot(10, &window, [&] {
            open_after_refusal = true;
            window.show();
            window.refuse = false;
            window.close();
        });
    });
    ui::run_modal_loop(&window);
    EXPECT_TRUE(open_after_refusal);
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
