// Qt's own buttons and dialogs speak Chinese in the programs: the buttons of
// every kind of message box, the file and folder choosers (Qt's own, never a
// desktop's native dialog that would speak the desktop's language), the
// printer dialog and the print preview's controls.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>

#include "common/translation.h"
#include "report/report_preview.h"
#include "ui/access_rules.h"
#include "services/services.h"
#include "tests/support/dialogs.h"
#include "tests/support/qt_app.h"

namespace {

// Latin words in a text Qt shows ("OK", "&Cancel"), except the name of the
// PDF format.
bool has_english(QString text) {
    // PDF is removed first because the printer dialog names that format. After that, any run of
    // two or more Latin letters counts as English, so a lone accelerator letter passes: 是(&Y) has
    // no such run, while &Cancel matches on Cancel.
    text.remove(QStringLiteral("PDF"));
    return text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}")));
}

using testing_support::while_shown;

// Only buttons shown within the dialog and carrying text are taken, so Qt's hidden buttons do not
// fail the English check.
QStringList button_texts(QWidget* dialog) {
    QStringList texts;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(dialog) && !button->text().isEmpty()) texts << button->text();
    return texts;
}

class QtInChinese : public ::testing::Test {
protected:
    // The application must exist before the translation is installed. If the translation is
    // missing, each test stops with the name of the package it comes from.
    void SetUp() override {
        testing_support::app();
        ASSERT_TRUE(common::install_chinese_translation()) << "Qt's zh_CN translation (qt6-translations-l10n)";
        ui::install_access_rules();
    }
    // The product's implementation is used directly, so the real Qt dialogs appear rather than
    // scripted answers.
    services::QtServices services;
};

TEST_F(QtInChinese, MessageBoxButtons) {
    struct Case {
        services::MsgButtons buttons;
        QStringList texts;
    };
    const Case cases[] = {
        {services::MsgButtons::Ok, {"确定"}},
        {services::MsgButtons::OkCancel, {"确定", "取消"}},
        {services::MsgButtons::YesNo, {"是(&Y)", "否(&N)"}},
        {services::MsgButtons::YesNoCancel, {"是(&Y)", "否(&N)", "取消"}},
    };
    // Each box is closed by clicking its first button so that message_box returns. Both lists are
    // sorted, so the order in which Qt lays out the buttons does not matter.
    for (const Case& c : cases) {
        QStringList shown;
        const bool seen = while_shown<QMessageBox>(
            [&] { services.message_box(QStringLiteral("确定退出吗？"), QStringLiteral("提示"), services::MsgIcon::Question, c.buttons, nullptr); },
            [&](QMessageBox* box) {
                shown = button_texts(box);
                box->buttons().first()->click();
            });
        ASSERT_TRUE(seen);
        shown.sort();
        QStringList expected = c.texts;
        expected.sort();
        EXPECT_EQ(shown, expected);
    }
}

TEST_F(QtInChinese, FileAndFolderChoosersAreQtsOwn) {
    QTemporaryDir folder;
    const std::function<void()> openers[] = {
        [&] { services.existing_folder(nullptr, QStringLiteral("请选择数据库备份目录"), folder.path()); },
        [&] { services.open_file_name(nullptr, QStringLiteral("请选择备份文件"), folder.path(), QStringLiteral("备份文件 (*.zip)")); },
        [&] { services.save_file_name(nullptr, QStringLiteral("请选择数据库备份目录"), folder.path(), QStringLiteral("备份文件 (*.zip)")); },
    };
    for (const auto& open : openers) {
        QStringList texts;
        bool own = false;
        // Labels are gathered along with the buttons, and the list must not be empty, so a chooser
        // that shows no text cannot pass unchecked.
        ASSERT_TRUE(while_shown<QFileDialog>(open, [&](QFileDialog* dialog) {
            own = dialog->testOption(QFileDialog::DontUseNativeDialog);
            texts = button_texts(dialog);
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (label->isVisibleTo(dialog) && !label->text().isEmpty()) texts << label->text();
            dialog->reject();
        }));
        EXPECT_TRUE(own);
        EXPECT_FALSE(texts.isEmpty());
        for (const QString& text : texts) EXPECT_FALSE(has_english(text)) << text.toStdString();
    }
    // Besides each dialog's own option, the application-wide attribute is expected to be set once
    // the choosers have run.
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));
}

TEST_F(QtInChinese, PrinterDialogAndPrintPreview) {
    QPrinter printer;
    QPrintDialog dialog(&printer);
    // The print dialog is only shown and rejected, without running its event loop; that is enough
    // to read its buttons and title.
    dialog.show();
    QStringList texts = button_texts(&dialog);
    texts << dialog.windowTitle();
    dialog.reject();

    palvex::ReportTexts report;
    report.items[1] = QStringLiteral("张三");
    palvex::PreviewHooks hooks;
    hooks.on_shown = [&](palvex::ReportPreview& preview) {
        texts << button_texts(&preview) << preview.windowTitle();
        for (QAction* action : preview.findChildren<QAction*>())
            if (!action->isSeparator() && !action->text().isEmpty()) texts << action->text();
        preview.reject();
    };
    // Once the preview is shown, the hook reads its buttons, title and non-separator actions, then
    // rejects it so that run_preview returns.
    palvex::run_preview(report, hooks);
    // At least ten texts are required, so the English check below cannot pass on a nearly empty
    // list.
    EXPECT_GE(texts.size(), 10);
    for (const QString& text : texts) EXPECT_FALSE(has_english(text)) << text.toStdString();
}

}  // namespace
