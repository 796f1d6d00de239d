#pragma once
// The print preview of the case report: the user looks at the pages, prints
// them through the printer dialog or exports them as a PDF file, all from the
// keyboard: every control takes the focus with Tab, has a Chinese name for the
// screen reader, and has a shortcut stated in its description.
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "report/report_document.h"

class QAction;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;
class QSpinBox;

namespace palvex {

// Object names of the preview's actions and controls.
inline constexpr char kPrintActionName[] = "palvex_print";
inline constexpr char kExportActionName[] = "palvex_export_pdf";
inline constexpr char kPagesName[] = "palvex_pages";

class ReportPreview;

// Ways for a caller (a test) to stand in for the user; empty members take the
// ordinary dialogs.
struct PreviewHooks {
    // Runs one of the preview's modal dialogs (the printer dialog, the PDF
    // file dialog, the message box that tells how a print or an export went)
    // and returns its result, as QDialog::exec does.
    std::function<int(QDialog& dialog)> run_dialog;
    // Called from the preview's event loop once it is on screen.
    std::function<void(ReportPreview& preview)> on_shown;
};

// The folder the PDF export starts in: the user's documents folder, or the
// home folder when there is none.
QString pdf_export_folder();
// The file name the export suggests, after the patient.
QString suggested_pdf_name(const ReportTexts& texts);

class ReportPreview : public QDialog {
    Q_OBJECT

public:
    ReportPreview(const ReportTexts& texts, PreviewHooks hooks, QWidget* parent = nullptr);
    ~ReportPreview() override;

    // The printer the preview paints for and prints on.
    QPrinter& printer();
    QPrintPreviewWidget& pages();
    int page_count() const;
    int current_page() const;
    // Zoom in percent of the real size.
    int zoom_percent() const;

    // Asks for a printer and prints the report (Ctrl+P).
    void print_report();
    // Asks for a file and writes the report there as a PDF (Ctrl+E).
    void export_pdf();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* add_button(const QString& name, const char* object_name, const QList<QKeySequence>& keys,
                            const std::function<void()>& act);
    int run_dialog(QDialog& dialog);
    void tell(bool ok, const QString& title, const QString& text);
    void show_page_state();
    void set_zoom(int percent);

    const ReportTexts texts_;
    const PreviewHooks hooks_;
    std::unique_ptr<ReportPages> layout_;
    std::unique_ptr<QPrinter> printer_;
    QPrintPreviewWidget* pages_ = nullptr;
    QSpinBox* zoom_ = nullptr;
    QSpinBox* page_ = nullptr;
    QList<QAction*> actions_;
};

// Shows the preview, application-modal, and returns when it is closed (hiding
// it, as the main program's hot key does, does not end it). Needs a
// QApplication on the calling thread.
void run_preview(const ReportTexts& texts, const PreviewHooks& hooks = {});

}  // namespace palvex
