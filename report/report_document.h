#pragma once
// Layout of the case report: the thirteen texts are laid out once, for an A4
// page, in fixed units (kLayoutDpi), and broken into pages there. Every device
// (the preview, a printer, a PDF file) then paints those same pages, scaled to
// its resolution, so all of them show the same pages, and every line of text
// is drawn on exactly one page.
#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace palvex {

inline constexpr int kTextCount = 13;

// The thirteen texts, in the order the caller hands them over, and the
// patient's 病历号 when the caller gave one (it is not among the thirteen).
struct ReportTexts {
    std::array<QString, kTextCount> items;
    QString patient_key;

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

// Units of the layout: dots per inch.
inline constexpr qreal kLayoutDpi = 600;

// The font family list of the report (Noto CJK for Chinese).
QStringList report_font_families();

// Splits a text into lines at CR LF, LF or CR.
QStringList split_lines(const QString& text);

// True for a body line that is a section title such as "【主诉】".
bool is_section_title(const QString& line);

// "第 n 页 / 共 m 页"
QString page_number_text(int page, int pages);

// The running header of every page after the first: the patient's name and
// 病历号 (each left out when empty).
QString running_header_text(const ReportTexts& texts);

// The report laid out and broken into pages. Needs a QGuiApplication.
class ReportPages {
public:
    explicit ReportPages(const ReportTexts& texts);
    ~ReportPages();
    ReportPages(const ReportPages&) = delete;
    ReportPages& operator=(const ReportPages&) = delete;

    int page_count() const;
    // The printable area of a page (A4 less the report's margins), in layout units.
    QSizeF page_size() const;
    // Paints page `index` (0-based): the painter works in layout units with
    // its origin at the printable area's top left corner.
    void paint_page(QPainter& painter, int index) const;
    // The text of every line painted on page `index`, in painting order.
    QStringList page_lines(int index) const;

    // A line of the texts and the grid as placed on a page: its text, the
    // box it is laid out in (the width of its area or cell), the part of that
    // box its text takes (where the alignment put it), both in layout units
    // from the printable area's top left corner, and whether it is bold. The
    // running header and the page number are not among them.
    struct PlacedText {
        QString text;
        QRectF box;
        QRectF text_box;
        bool bold = false;
    };
    std::vector<PlacedText> page_texts(int index) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Sets A4 portrait with the report's margins.
void set_report_page(QPagedPaintDevice& device);

// Paints every page on the device, scaled to its resolution (and, on a device
// whose printable area is smaller than the report's, to fit it); with `only`,
// just those pages (numbered from 1). Returns the number of pages painted, 0
// when painting on the device could not begin.
int paint_report(const ReportPages& pages, QPagedPaintDevice& device, const QList<int>& only = {});

// Every character the report shows (texts, captions, header, page numbers).
QString report_characters(const ReportTexts& texts);

// Makes the text of a PDF written by Qt for this report copy and search as
// the characters shown (see pdf_unicode.h).
void correct_pdf_text(QByteArray& pdf, const ReportTexts& texts);

// Applies correct_pdf_text to a PDF file written by Qt, in place.
bool correct_pdf_file_text(const QString& path, const ReportTexts& texts);

// Writes the report to a PDF file (A4), replacing it; false when it cannot be
// written. Needs a QGuiApplication.
bool write_report_pdf(const ReportTexts& texts, const QString& path);
bool write_report_pdf(const ReportPages& pages, const ReportTexts& texts, const QString& path);

}  // namespace palvex
