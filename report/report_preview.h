#pragma once
// The print preview of the case report: the user looks at the pages, prints
// them through the system's printer dialog or exports them as a PDF file.
#include <QString>
#include <functional>

#include "report/report_document.h"

class QPrintPreviewDialog;
class QWidget;

namespace palvex {

// Object name of the preview's "导出PDF" action.
inline constexpr char kExportActionName[] = "palvex_export_pdf";

// Ways for a caller (a test) to stand in for the user; empty members take the
// ordinary dialogs.
struct PreviewHooks {
    // Asks for the PDF file to write, starting from suggested; empty: cancelled.
    std::function<QString(QWidget* parent, const QString& suggested)> choose_pdf_path;
    // Tells the user how an export went.
    std::function<void(QWidget* parent, bool written, const QString& text)> tell;
    // Called from the preview's event loop once it is on screen.
    std::function<void(QPrintPreviewDialog& preview)> on_shown;
};

// Where the export suggests to write: the documents folder, named after the patient.
QString suggested_pdf_path(const ReportTexts& texts);

// Shows the preview, application-modal, and returns when it is closed (hiding
// it, as the main program's hot key does, does not end it). Needs a
// QApplication on the calling thread.
void run_preview(const ReportTexts& texts, const PreviewHooks& hooks = {});

}  // namespace palvex
