// Every window of the main program on a small screen and with a large font
// (the windows grow with the screen's DPI): the window and its frame lie on
// the screen's available area, and every control that the keyboard reaches
// is in view when it has the keyboard.
#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include "main/frame/anchor_layout.h"
#include "tests/accessibility/program_fixture.h"
#include "tests/support/qt_app.h"
#include "ui/screen_fit.h"

namespace {

struct Screen {
    const char* name;
    int width, height, dpi;
};

const Screen kScreens[] = {
    {"Of1280x800", 1280, 800, 96},
    {"Of800x600", 800, 600, 96},
    {"Of1280x800WithALargeFont", 1280, 800, 144},  // the desktop's fonts at 150 per cent
};

void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.name; }

// The platform setting that gives the program this screen.
QByteArray platform_for(const Screen& screen) {
    const QString config = testing_support::offscreen_screen_config(screen.width, screen.height, screen.dpi);
    return config.isEmpty() ? QByteArray() : ("offscreen:configfile=" + config).toLocal8Bit();
}

// What does not fit: the frame off the available area, a control of the tab
// chain out of view when it has the keyboard.
QStringList fit_problems(QWidget* window) {
    QStringList problems;
    const QRect area = window->screen()->availableGeometry();
    if (!area.contains(window->frameGeometry()))
        problems << QStringLiteral("window %1 x %2 at %3, %4 (with its frame) is not inside the screen's %5 x %6")
                        .arg(window->frameGeometry().width())
                        .arg(window->frameGeometry().height())
                        .arg(window->frameGeometry().x())
                        .arg(window->frameGeometry().y())
                        .arg(area.width())
                        .arg(area.height());
    // The keyboard user works in the active window.
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) problems << QStringLiteral("the window does not become active");
    QWidget* scroll = ui::screen_fit_area(window);
    for (QWidget* control = window->nextInFocusChain(); control != window; control = control->nextInFocusChain()) {
        if (control->window() != window || !control->isVisibleTo(window) || !control->isEnabled() ||
            !(control->focusPolicy() & Qt::TabFocus) || control->focusProxy() != nullptr)
            continue;
        control->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QRect view = window->rect();
        if (auto* area_widget = qobject_cast<QAbstractScrollArea*>(scroll))
            view = QRect(area_widget->viewport()->mapTo(window, QPoint(0, 0)), area_widget->viewport()->size());
        const QRect shown(control->mapTo(window, QPoint(0, 0)), control->size());
        const bool fits = shown.width() <= view.width() && shown.height() <= view.height();
        const QString name = control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                                              : control->objectName();
        if (!view.contains(shown.topLeft()) || (fits && !view.contains(shown)))
            problems << QStringLiteral("%1 at %2, %3 (%4 x %5) is out of view")
                            .arg(name)
                            .arg(shown.x())
                            .arg(shown.y())
                            .arg(shown.width())
                            .arg(shown.height());
        // Its caption with it, where the view has room for both.
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            if (label->buddy() != control || !label->isVisibleTo(window)) continue;
            const QRect caption(label->mapTo(window, QPoint(0, 0)), label->size());
            const QRect both = shown.united(caption);
            if (both.width() <= view.width() && both.height() <= view.height() && !view.contains(caption))
                problems << QStringLiteral("the caption of %1 at %2, %3 is out of view").arg(name).arg(caption.x()).arg(caption.y());
        }
    }
    return problems;
}

class ScreenFit : public accesstest::ProgramWindowsTest, public ::testing::WithParamInterface<Screen> {
protected:
    void SetUp() override {
        const Screen& screen = GetParam();
        const QByteArray platform = platform_for(screen);
        ASSERT_FALSE(platform.isEmpty());
        if (QCoreApplication::instance() == nullptr) {
            qputenv("QT_QPA_PLATFORM", platform);
        } else if (qgetenv("QT_QPA_PLATFORM") != platform) {
            // The program's screen is chosen once per process: this screen
            // runs in a process of its own.
            in_another_process_ = true;
            return;
        }
        ASSERT_NO_FATAL_FAILURE(ProgramWindowsTest::SetUp());
        // As the program reads it at its start (a large font makes Qt scale
        // everything up; the DPI it reports stays near 96).
        set_screen_dpi(read_screen_dpi());
    }
    void TearDown() override {
        if (!in_another_process_) ProgramWindowsTest::TearDown();
        set_screen_dpi(96);
    }

    void run_in_another_process() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
        ASSERT_TRUE(child.waitForFinished(300000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    }

    bool in_another_process_ = false;
};

TEST_P(ScreenFit, EveryWindowLiesOnTheScreenAndEveryControlComesIntoView) {
    if (in_another_process_) return run_in_another_process();
    for (const QString& name : shell::kProgramWindowNames) {
        QStringList problems;
        const bool opened = open_window(name, [&](QWidget* window) { problems = fit_problems(window); });
        EXPECT_TRUE(opened) << name.toStdString() << " did not open";
        EXPECT_TRUE(problems.isEmpty()) << name.toStdString() << ":\n  " << problems.join("\n  ").toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenFit, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<Screen>& info) { return info.param.name; });

}  // namespace
