#pragma once
// Layout of the case report: the thirteen texts become a QTextDocument that is
// paginated for an A4 page and painted page by page, with page numbers, on a
// printer, a print preview or a PDF file.
#include <QByteArray>
#include <QString>
#include <array>
#include <memory>

class QPagedPaintDevice;
class QTextDocument;

namespace palvex {

inline constexpr int kTextCount = 13;

// The thirteen texts, in the order the caller hands them over.
struct ReportTexts {
    std::array<QString, kTextCount> items;

    // Null array or null entries give empty texts; invalid UTF-8 becomes U+FFFD.
    static ReportTexts from_utf8(const char* const texts[kTextCount]);

    const QString& title() const { return items[0]; }
    const QString& patient_name() const { return items[1]; }
    const QString& body() const { return items[10]; }
    const QString& print_date() const { return items[11]; }
    const QString& closing_note() const { return items[12]; }
};

// Captions of positions 2 to 10 in the particulars grid.
inline constexpr std::array<const char*, 9> kParticularLabels = {
    "姓名", "性别", "手机号", "年龄", "身份证号", "民族", "家庭住址", "职业", "婚姻状况"};

// The font family list of the report (Noto CJK for Chinese).
QStringList report_font_families();

// Splits a text into lines at CR LF, LF or CR.
QStringList split_lines(const QString& text);

// True for a body line that is a section title such as "【主诉】".
bool is_section_title(const QString& line);

// The report as a document (not yet laid out for a device).
std::unique_ptr<QTextDocument> build_report_document(const ReportTexts& texts);

// Sets A4 portrait with the report's margins.
void set_report_page(QPagedPaintDevice& device);

// Lays the report out for the device's current page and paints every page,
// each with its page number. Returns the number of pages painted, 0 when
// painting on the device could not begin.
int paint_report(const ReportTexts& texts, QPagedPaintDevice& device);

// Every character the report shows (texts, captions, page numbers).
QString report_characters(const ReportTexts& texts);

// Makes the text of a PDF written by Qt for this report copy and search as
// the characters shown (see pdf_unicode.h).
void correct_pdf_text(QByteArray& pdf, const ReportTexts& texts);

// Applies correct_pdf_text to a PDF file written by Qt, in place.
bool correct_pdf_file_text(const QString& path, const ReportTexts& texts);

// Writes the report to a PDF file (A4), replacing it; false when it cannot be
// written. Needs a QGuiApplication.
bool write_report_pdf(const ReportTexts& texts, const QString& path);

}  // namespace palvex
