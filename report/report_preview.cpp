#include "report/report_preview.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>

namespace palvex {

namespace {

QString choose_with_dialog(QWidget* parent, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("导出PDF"), suggested,
                                        QStringLiteral("PDF文件 (*.pdf)"));
}

void tell_with_box(QWidget* parent, bool written, const QString& text) {
    QMessageBox box(written ? QMessageBox::Information : QMessageBox::Warning, QStringLiteral("导出PDF"),
                    text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void export_pdf(QWidget* parent, const ReportTexts& texts, const PreviewHooks& hooks) {
    const auto choose = hooks.choose_pdf_path ? hooks.choose_pdf_path : choose_with_dialog;
    const auto tell = hooks.tell ? hooks.tell : tell_with_box;
    QString path = choose(parent, suggested_pdf_path(texts));
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
    const QString shown = QDir::toNativeSeparators(path);
    if (write_report_pdf(texts, path))
        tell(parent, true, QStringLiteral("已导出PDF文件：") + shown);
    else
        tell(parent, false, QStringLiteral("无法写入PDF文件：") + shown);
}

// Makes the preview large on the screen it opens on.
void size_for_screen(QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    window.resize(area.width() * 9 / 10, area.height() * 9 / 10);
}

}  // namespace

QString suggested_pdf_path(const ReportTexts& texts) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    QString name = QStringLiteral("病例报告单");
    if (!texts.patient_name().isEmpty()) name += u'_' + texts.patient_name();
    // The name is the patient's as entered: no folder separators or control
    // characters in the file name.
    for (QChar& c : name)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) c = u'_';
    return folder + u'/' + name + QStringLiteral(".pdf");
}

void run_preview(const ReportTexts& texts, const PreviewHooks& hooks) {
    QPrinter printer(QPrinter::HighResolution);
    set_report_page(printer);
    printer.setDocName(texts.title().isEmpty() ? QStringLiteral("患者病例报告单") : texts.title());

    QPrintPreviewDialog preview(&printer, QApplication::activeWindow());
    preview.setWindowTitle(QStringLiteral("打印预览"));
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&texts](QPrinter* target) {
        paint_report(texts, *target);
        // Printed to a PDF file from the printer dialog: its text is made to
        // copy and search right, as in an export.
        if (target->outputFormat() == QPrinter::PdfFormat && !target->outputFileName().isEmpty())
            correct_pdf_file_text(target->outputFileName(), texts);
    });

    auto* export_action = new QAction(QStringLiteral("导出PDF"), &preview);
    export_action->setObjectName(QString::fromLatin1(kExportActionName));
    export_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    export_action->setToolTip(QStringLiteral("导出PDF (Ctrl+E)"));
    preview.addAction(export_action);
    if (auto* toolbar = preview.findChild<QToolBar*>()) {
        toolbar->addSeparator();
        toolbar->addAction(export_action);
    }
    QObject::connect(export_action, &QAction::triggered, &preview,
                     [&] { export_pdf(&preview, texts, hooks); });

    if (auto* pages = preview.findChild<QPrintPreviewWidget*>()) pages->fitToWidth();
    size_for_screen(preview);
    preview.setWindowModality(Qt::ApplicationModal);

    // Our own loop that ends only when the preview is closed: QDialog::exec
    // would also end when the window is merely hidden.
    bool closed = false;
    QEventLoop loop;
    QObject::connect(&preview, &QDialog::finished, &loop, [&] {
        closed = true;
        loop.quit();
    });
    preview.show();
    if (hooks.on_shown)
        QTimer::singleShot(0, &preview, [&] { hooks.on_shown(preview); });
    if (!closed) loop.exec(QEventLoop::DialogExec);
}

}  // namespace palvex
