// Hiding and showing all windows while modal windows and message boxes are
// open: they stay open across it and come back on top in the order they were
// opened, the top one active.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "ui/hide_show.h"
#include "services/services.h"
#include "ui/modal_loop.h"
#include "ui/window_base.h"
#include "tests/support/qt_app.h"

namespace {

class NamedWindow : public ui::WindowBase {
public:
    explicit NamedWindow(const char* name) : ui::WindowBase(QString::fromUtf8(name)) {}
};

// The program's windows in list order: the picker comes before the window
// that opens it.
const QStringList kNames = {QStringLiteral("窗口_主窗口"), QStringLiteral("窗口_快捷短语"),
                            QStringLiteral("窗口_新建病例")};

class HideShow : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::app();
        qunsetenv("MERVO_AUTO_ANSWER");
        ui::ProgramWindows::instance().reset();
        main_window = std::make_unique<QWidget>();
        main_window->setObjectName(kNames[0]);
        ui::ProgramWindows::instance().add(kNames[0], main_window.get());
        main_window->show();
    }
    void TearDown() override { ui::ProgramWindows::instance().reset(); }

    // Runs step once the event loop of the window opened last runs.
    static void when_open(std::function<void()> step) { QTimer::singleShot(0, qApp, std::move(step)); }

    std::unique_ptr<QWidget> main_window;
};

TEST_F(HideShow, AMessageBoxStaysOpenHiddenAndComesBackOnTopToBeAnswered) {
    services::QtServices services;
    bool hidden_while_open = false;
    bool on_top_after_show = false;
    when_open([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        ui::hide_all_windows(kNames);
        hidden_while_open = !box->isVisible() && !main_window->isVisible() && ui::ProgramWindows::instance().all_hidden();
        QTimer::singleShot(0, qApp, [&, box] {  // hiding did not answer the box
            ui::show_all_windows(kNames, main_window.get());
            QApplication::processEvents();
            on_top_after_show = box->isVisible() && main_window->isVisible() &&
                                ui::front_window(main_window.get()) == box &&
                                QApplication::activeModalWidget() == box && QApplication::activeWindow() == box;
            box->button(QMessageBox::No)->click();
        });
    });
    const services::MsgAnswer answer = services.message_box(QStringLiteral("未找到患者！"), QStringLiteral("信息"),
                                                      services::MsgIcon::Question, services::MsgButtons::YesNo, main_window.get());
    EXPECT_TRUE(hidden_while_open);
    EXPECT_TRUE(on_top_after_show);
    EXPECT_EQ(answer, services::MsgAnswer::No);
    EXPECT_TRUE(ui::open_modal_windows().isEmpty());
}

TEST_F(HideShow, AFileDialogStaysOpenHiddenAndComesBackToBeAnswered) {
    services::QtServices services;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    bool hidden_while_open = false;
    bool on_top_after_show = false;
    when_open([&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ui::hide_all_windows(kNames);
        hidden_while_open = !dialog->isVisible();
        QTimer::singleShot(0, qApp, [&, dialog] {  // hiding did not cancel the dialog
            ui::show_all_windows(kNames, main_window.get());
            on_top_after_show = dialog->isVisible() && ui::front_window(main_window.get()) == dialog;
            static_cast<QDialog*>(dialog)->accept();  // the folder it shows
        });
    });
    const QString chosen = services.existing_folder(main_window.get(), QStringLiteral("备份文件夹"), folder.path());
    EXPECT_TRUE(hidden_while_open);
    EXPECT_TRUE(on_top_after_show);
    EXPECT_EQ(chosen, folder.path());
}

TEST_F(HideShow, ModalWindowsComeBackInTheOrderTheyWereOpened) {
    NamedWindow new_case("窗口_新建病例");
    NamedWindow picker("窗口_快捷短语");
    QWidget* active_after_show = nullptr;
    QWidget* modal_after_show = nullptr;
    bool minimised_after_show = true;
    when_open([&] {
        when_open([&] {
            EXPECT_EQ(ui::open_modal_windows(), (QList<QWidget*>{&new_case, &picker}));
            picker.setWindowState(Qt::WindowMinimized);  // as a window manager may leave it
            ui::hide_all_windows(kNames);
            EXPECT_FALSE(new_case.isVisible() || picker.isVisible() || main_window->isVisible());
            ui::show_all_windows(kNames, main_window.get());
            QApplication::processEvents();
            active_after_show = QApplication::activeWindow();
            modal_after_show = QApplication::activeModalWidget();
            minimised_after_show = picker.isMinimized();
            picker.close_now();
        });
        ui::run_modal_loop(&picker);  // opened from the new-case window
        new_case.close_now();
    });
    ui::run_modal_loop(&new_case);
    EXPECT_EQ(active_after_show, &picker);
    EXPECT_EQ(modal_after_show, &picker);
    EXPECT_FALSE(minimised_after_show);
    EXPECT_TRUE(ui::open_modal_windows().isEmpty());
}

// A window that another library opens and runs in a loop of its own, which,
// like ours, ends when the window is answered, not when it is hidden.
int run_own_loop(QDialog& dialog) {
    dialog.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::exit);
    dialog.show();
    return loop.exec(QEventLoop::DialogExec);
}

// A library's preview and the dialog it opened hide with all, even twice
// over, and come back in the order they were opened, un-minimised, the dialog
// on top; a window of the library that was already closed stays closed.
TEST_F(HideShow, ALibrarysWindowsComeBackInTheOrderTheyWereOpenedAndNoOthers) {
    QWidget closed_before;
    QDialog preview(main_window.get());
    QDialog dialog(&preview);
    bool hidden = false, shown = false;
    QWidget* active = nullptr;
    when_open([&] {
        when_open([&] {
            closed_before.show();
            closed_before.hide();
            preview.setWindowState(Qt::WindowMinimized);  // as the user may leave it
            ui::hide_all_windows(kNames);
            ui::hide_all_windows(kNames);
            hidden = !preview.isVisible() && !dialog.isVisible() && !main_window->isVisible();
            ui::show_all_windows(kNames, main_window.get());
            QApplication::processEvents();
            shown = preview.isVisible() && !preview.isMinimized() && dialog.isVisible() && !closed_before.isVisible();
            active = QApplication::activeWindow();
            EXPECT_EQ(ui::front_window(main_window.get()), &dialog);
            dialog.accept();
        });
        EXPECT_EQ(run_own_loop(dialog), QDialog::Accepted);
        preview.accept();
    });
    EXPECT_EQ(run_own_loop(preview), QDialog::Accepted);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(shown);
    EXPECT_EQ(active, &dialog);
}

TEST_F(HideShow, AHiddenProgramStaysHiddenForASecondCopyAndAShownOneComesForward) {
    NamedWindow modal("窗口_新建病例");
    QWidget* active = nullptr;
    when_open([&] {
        ui::hide_all_windows(kNames);
        ui::bring_program_to_front(main_window.get());
        EXPECT_FALSE(modal.isVisible() || main_window->isVisible());
        ui::show_all_windows(kNames, main_window.get());
        main_window->activateWindow();
        main_window->setWindowState(Qt::WindowMinimized);
        ui::bring_program_to_front(main_window.get());
        QApplication::processEvents();
        EXPECT_FALSE(main_window->isMinimized());
        active = QApplication::activeWindow();
        modal.close_now();
    });
    ui::run_modal_loop(&modal);
    EXPECT_EQ(active, &modal);
}

}  // namespace
