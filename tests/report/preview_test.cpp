// The print preview, driven headless: through the preview's hooks, and
// through PrintReport of the built library inside this program's QApplication.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>

#include "report/palvex_loader.h"
#include "report/report_preview.h"
#include "tests/report/pdf_tools.h"
#include "tests/support/qt_app.h"

using namespace report_tests;

namespace {

palvex::ReportTexts long_report() {
    palvex::ReportTexts texts;
    texts.items[0] = QStringLiteral("仁和诊所患者病例报告单");
    texts.items[1] = QStringLiteral("张三/李");
    for (int i = 1; i <= 120; ++i) texts.items[10] += QStringLiteral("第%1行 病情平稳\r\n").arg(i);
    return texts;
}

struct Told {
    bool written;
    QString text;
};

// Runs the preview; from inside it exports to whatever choose returns, then closes it.
struct ExportRun {
    int pages = 0;
    bool visible = false;
    Qt::WindowModality modality = Qt::NonModal;
    QString title;
    QString suggested;
    std::vector<Told> told;
};

ExportRun export_from_preview(const palvex::ReportTexts& texts, const QString& choice) {
    ExportRun run;
    palvex::PreviewHooks hooks;
    hooks.choose_pdf_path = [&](QWidget*, const QString& suggested) {
        run.suggested = suggested;
        return choice;
    };
    hooks.tell = [&](QWidget*, bool written, const QString& text) { run.told.push_back({written, text}); };
    hooks.on_shown = [&](QPrintPreviewDialog& preview) {
        run.visible = preview.isVisible();
        run.modality = preview.windowModality();
        run.title = preview.windowTitle();
        if (auto* pages = preview.findChild<QPrintPreviewWidget*>()) run.pages = pages->pageCount();
        if (auto* action = preview.findChild<QAction*>(QString::fromLatin1(palvex::kExportActionName)))
            action->trigger();
        preview.reject();
    };
    palvex::run_preview(texts, hooks);
    return run;
}

TEST(ReportPreview, ShowsAllPagesAndExportsAPdfWhereTheUserChose) {
    testing_support::app();
    QTemporaryDir dir;
    const ExportRun run = export_from_preview(long_report(), dir.filePath(QStringLiteral("导出")));
    EXPECT_TRUE(run.visible);
    EXPECT_EQ(run.modality, Qt::ApplicationModal);
    EXPECT_EQ(run.title, QStringLiteral("打印预览"));
    EXPECT_GE(run.pages, 2);
    // The suggestion is named after the patient, without a folder separator.
    EXPECT_TRUE(run.suggested.endsWith(QStringLiteral("/病例报告单_张三_李.pdf"))) << run.suggested.toStdString();

    const QString written = dir.filePath(QStringLiteral("导出.pdf"));  // the suffix is added
    ASSERT_EQ(run.told.size(), 1u);
    EXPECT_TRUE(run.told[0].written);
    EXPECT_EQ(run.told[0].text, QStringLiteral("已导出PDF文件：") + written);
    EXPECT_EQ(pdf_pages(written), run.pages);
    EXPECT_TRUE(pdf_text(written).contains(QStringLiteral("第120行")));
}

TEST(ReportPreview, ExportToAnUnwritablePlaceSaysSo) {
    testing_support::app();
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("没有/这个/文件夹.pdf"));
    const ExportRun run = export_from_preview(long_report(), target);
    ASSERT_EQ(run.told.size(), 1u);
    EXPECT_FALSE(run.told[0].written);
    EXPECT_EQ(run.told[0].text, QStringLiteral("无法写入PDF文件：") + target);
    EXPECT_FALSE(QFile::exists(target));
}

TEST(ReportPreview, CancelledExportWritesAndTellsNothing) {
    testing_support::app();
    const ExportRun run = export_from_preview(long_report(), QString());
    EXPECT_TRUE(run.told.empty());
}

// "Print to file" of the printer dialog writes a PDF through the same painting;
// its text must read back as shown, as in an export.
TEST(ReportPreview, PrintingToAPdfFileGivesTextAsShown) {
    testing_support::app();
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("printed.pdf"));
    palvex::ReportTexts texts = long_report();
    texts.items[1] = QStringLiteral("王长用");
    palvex::PreviewHooks hooks;
    hooks.on_shown = [&](QPrintPreviewDialog& preview) {
        preview.printer()->setOutputFormat(QPrinter::PdfFormat);
        preview.printer()->setOutputFileName(target);
        if (auto* pages = preview.findChild<QPrintPreviewWidget*>()) pages->print();
        preview.reject();
    };
    palvex::run_preview(texts, hooks);
    const QString text = pdf_text(target);
    EXPECT_TRUE(text.contains(QStringLiteral("王长用"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("第 1 页"))) << text.toStdString();
}

QPrintPreviewDialog* open_preview() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* preview = qobject_cast<QPrintPreviewDialog*>(w)) return preview;
    return nullptr;
}

// PrintReport shows the preview in the caller's application and returns when
// it is closed; hiding it (as the main program's hot key does) does not end it.
TEST(ReportPreview, PrintReportWaitsUntilThePreviewIsClosedNotHidden) {
    testing_support::app();
    palvex::ReportLibrary library(built_library());
    std::vector<std::string> events;
    bool returned = false;
    int step = 0, polls = 0;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QPrintPreviewDialog* preview = open_preview();
        if (preview == nullptr || ++polls > 5000) return;
        if (step == 0 && preview->isVisible()) {
            auto* pages = preview->findChild<QPrintPreviewWidget*>();
            events.push_back("shown with " + std::to_string(pages ? pages->pageCount() : 0) + " page");
            preview->hide();
            step = 1;
        } else if (step == 1) {
            events.push_back(returned ? "returned" : "still open while hidden");
            preview->show();
            step = 2;
        } else if (step == 2) {
            preview->reject();
            step = 3;
        }
    });
    poll.start();
    palvex::ReportTextPointers texts{};
    texts[1] = "张三";
    const palvex::ReportCall call = library.print_report(texts);
    returned = true;
    poll.stop();
    ASSERT_TRUE(call.called) << call.error.toStdString();
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(step, 3);
    EXPECT_EQ(events, (std::vector<std::string>{"shown with 1 page", "still open while hidden"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(open_preview(), nullptr);
}

}  // namespace
