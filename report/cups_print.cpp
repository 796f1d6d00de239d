#include "report/cups_print.h"

#include <cups/cups.h>

#include <QByteArray>
#include <QFile>
#include <QLoggingCategory>
#include <QPageLayout>
#include <QPrintEngine>
#include <QPrinter>
#include <QTemporaryDir>
#include <utility>
#include <vector>

#include "report/report_document.h"

namespace palvex {

namespace {

Q_LOGGING_CATEGORY(lcReport, "mervo.report")

// The print engine's key for the job options chosen in the printer dialog
// (Qt's PPK_CupsOptions): name, value, name, value ...
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// The options of the job, as Qt's own CUPS print engine gives them.
std::vector<std::pair<QByteArray, QByteArray>> job_options(const QPrinter& printer) {
    std::vector<std::pair<QByteArray, QByteArray>> options;
    const QPageLayout layout = printer.pageLayout();
    options.emplace_back("media", layout.pageSize().key().toLocal8Bit());
    const int copies = printer.copyCount();
    if (copies > 1) {
        options.emplace_back("copies", QByteArray::number(copies));
        if (printer.collateCopies()) options.emplace_back("Collate", "True");
    }
    const bool portrait = layout.orientation() == QPageLayout::Portrait;
    switch (printer.duplex()) {
    case QPrinter::DuplexNone: options.emplace_back("sides", "one-sided"); break;
    case QPrinter::DuplexAuto:
        options.emplace_back("sides", portrait ? "two-sided-long-edge" : "two-sided-short-edge");
        break;
    case QPrinter::DuplexLongSide: options.emplace_back("sides", "two-sided-long-edge"); break;
    case QPrinter::DuplexShortSide: options.emplace_back("sides", "two-sided-short-edge"); break;
    }
    if (!portrait) options.emplace_back("landscape", "");
    const QStringList chosen = printer.printEngine()->property(kCupsOptions).toStringList();
    for (qsizetype i = 0; i + 1 < chosen.size(); i += 2)
        options.emplace_back(chosen[i].toLocal8Bit(), chosen[i + 1].toLocal8Bit());
    return options;
}

}  // namespace

bool prints_through_cups(const QPrinter& printer) {
    return printer.outputFormat() == QPrinter::NativeFormat && printer.outputFileName().isEmpty() &&
           !printer.printerName().isEmpty();
}

int print_through_cups(const ReportPages& pages, QPrinter& printer, const QList<int>& only, const ReportTexts& texts) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        qCWarning(lcReport, "cannot print: no temporary folder: %s", qPrintable(folder.errorString()));
        return 0;
    }
    // Given a file (whose name does not end in .pdf, so that the printer
    // stays a CUPS printer with its page sizes and margins), the CUPS engine
    // writes the job's PDF there instead of sending it.
    const QString job = folder.filePath(QStringLiteral("job"));
    printer.setOutputFileName(job);
    const int painted = paint_report(pages, printer, only);
    printer.setOutputFileName(QString());
    if (painted == 0) {
        qCWarning(lcReport, "cannot print on %s: painting did not begin", qPrintable(printer.printerName()));
        return 0;
    }
    if (!correct_pdf_file_text(job, texts)) {
        qCWarning(lcReport, "cannot print on %s: the job's PDF cannot be read back", qPrintable(printer.printerName()));
        return 0;
    }

    const std::vector<std::pair<QByteArray, QByteArray>> options = job_options(printer);
    std::vector<cups_option_t> cups_options;
    cups_options.reserve(options.size());
    for (const auto& [name, value] : options)
        cups_options.push_back(cups_option_t{const_cast<char*>(name.constData()), const_cast<char*>(value.constData())});
    // CUPS knows the queue without the instance ("queue/instance").
    const QByteArray queue = printer.printerName().section(QLatin1Char('/'), 0, 0).toLocal8Bit();
    const int id = cupsPrintFile(queue.constData(), QFile::encodeName(job).constData(), printer.docName().toUtf8().constData(),
                                 static_cast<int>(cups_options.size()), cups_options.data());
    if (id == 0) {
        qCWarning(lcReport, "cannot print on %s: %s", queue.constData(), cupsLastErrorString());
        return 0;
    }
    return painted;
}

}  // namespace palvex
