/*
 * Helpers for the report tests: they run pdftotext and pdfinfo as child processes and parse what
 * those print into page texts, a page count and word boxes. Texts turns owned strings into the
 * thirteen C pointers the library takes, and render_with_library renders through one shared
 * ReportLibrary. Each tool run waits at most a minute; a tool that does not finish gives an empty
 * text, zero pages or no words.
 */
#include "tests/report/pdf_tools.h"

#include <QProcess>
#include <QRegularExpression>

#include "report/palvex_loader.h"

namespace report_tests {

ToolRun run_tool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    ToolRun run;
    // On a timeout the run is returned as it was built; only standard output is read.
    if (!process.waitForFinished(60000)) return run;
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    return run;
}

// -raw keeps the text in content stream order and - sends it to standard output.
QString pdf_text(const QString& path) {
    return run_tool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-enc"),
                                                  QStringLiteral("UTF-8"), path, QStringLiteral("-")})
        .out;
}

QStringList pdf_page_texts(const QString& path) {
    // For example "a\fb\f" splits into "a", "b" and "", and the blank last part is dropped.
    QStringList pages = pdf_text(path).split(u'\f');
    // pdftotext ends the last page with a form feed too.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

int pdf_pages(const QString& path) {
    const ToolRun run = run_tool(QStringLiteral("pdfinfo"), {path});
    if (!run.ok) return 0;
    // A line such as "Pages:   3" gives 3; a failed run or no such line gives 0.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"),
                                                         QRegularExpression::MultilineOption)
                                          .match(run.out);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

std::vector<PdfWord> pdf_words(const QString& path) {
    const ToolRun run = run_tool(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                                  QStringLiteral("-")});
    std::vector<PdfWord> words;
    double width = 0, height = 0;
    static const QRegularExpression page(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\""));
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.-]+)\" yMin=\"([\\d.-]+)\" xMax=\"([\\d.-]+)\" yMax=\"([\\d.-]+)\">([^<]*)</word>"));
    // Each word takes the page size of the latest page element seen before it; a word before any
    // page element gets 0 for both.
    for (const QString& line : run.out.split(u'\n')) {
        if (const auto m = page.match(line); m.hasMatch()) {
            width = m.captured(1).toDouble();
            height = m.captured(2).toDouble();
        } else if (const auto w = word.match(line); w.hasMatch()) {
            words.push_back({w.captured(5), w.captured(1).toDouble(), w.captured(2).toDouble(),
                             w.captured(3).toDouble(), w.captured(4).toDouble(), width, height});
        }
    }
    return words;
}

std::array<const char*, 13> Texts::pointers() const {
    std::array<const char*, 13> p{};
    // The pointers point into items, so they stay valid only while this Texts lives unchanged.
    for (size_t i = 0; i < 13; ++i) p[i] = null[i] ? nullptr : items[i].c_str();
    return p;
}

QString built_library() {
    return QStringLiteral(MERVO_APP_DIR "/") + QString::fromLatin1(palvex::kLibraryFileName);
}

int render_with_library(const QString& pdf_path, const std::array<const char*, 13>& texts,
                        const char* patient_key) {
    // Static, so all renders in the test process share one library object and its load; -1 means
    // the call did not happen.
    static palvex::ReportLibrary library(built_library());
    const QByteArray path = pdf_path.toUtf8();
    const palvex::ReportCall call = library.render_report_to_pdf(path.constData(), texts, patient_key);
    return call.called ? call.result : -1;
}

// Example: haystack "abcabc", needles {"c", "a", "x"}: c at 2, search from 3; a at 3, from 4; x
// not found, so 2. All found in order gives -1.
int first_missing_in_order(const QString& haystack, const QStringList& needles) {
    qsizetype from = 0;
    for (int i = 0; i < needles.size(); ++i) {
        const qsizetype at = haystack.indexOf(needles[i], from);
        if (at < 0) return i;
        from = at + needles[i].size();
    }
    return -1;
}

}  // namespace report_tests
