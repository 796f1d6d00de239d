#include "report/report_document.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextOption>
#include <QTextTable>

#include "report/pdf_unicode.h"

namespace palvex {

namespace {

// Type sizes in points: the readers see poorly, so everything is large.
constexpr qreal kTitlePt = 22;
constexpr qreal kTextPt = 15;
constexpr qreal kSectionPt = 16;
constexpr qreal kFooterPt = 12;
constexpr qreal kMarginMm = 18;
constexpr int kLineHeightPercent = 135;

// Positions 2 to 10 in the grid, row by row: two pairs of caption and value a
// row, the home address alone on its own full-width row.
struct GridRow {
    int first;   // index into ReportTexts::items
    int second;  // -1: the first spans the row
};
constexpr std::array<GridRow, 5> kGridRows = {{{1, 2}, {3, 4}, {5, 6}, {7, -1}, {8, 9}}};

// Glyphs straight from the font's character map, without OpenType
// substitutions: Qt maps a PDF's glyphs back to characters through that map
// only, so a substituted glyph (Noto CJK swaps the digits next to Latin
// letters: "A0017") would drop out of the PDF's text. Chinese and Latin need
// no shaping.
constexpr QFont::StyleStrategy kFontStrategy = QFont::PreferNoShaping;

const char kPrintDateLabel[] = "打印日期：";

QString footer_text(int page, int pages) {
    return QStringLiteral("第 %1 页 / 共 %2 页").arg(page).arg(pages);
}

QTextCharFormat text_format(qreal points, bool bold) {
    QTextCharFormat format;
    format.setFontFamilies(report_font_families());
    format.setFontPointSize(points);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    format.setFontStyleStrategy(kFontStrategy);
    format.setForeground(Qt::black);
    return format;
}

QTextBlockFormat block_format(Qt::Alignment alignment, qreal top = 0, qreal bottom = 0) {
    QTextBlockFormat format;
    format.setAlignment(alignment);
    format.setTopMargin(top);
    format.setBottomMargin(bottom);
    format.setLineHeight(kLineHeightPercent, QTextBlockFormat::ProportionalHeight);
    return format;
}

// Inserts a text that may hold line breaks as lines of the current block.
void insert_lines(QTextCursor& cursor, const QString& text, const QTextCharFormat& format) {
    cursor.insertText(split_lines(text).join(QChar::LineSeparator), format);
}

void add_particulars(QTextCursor& cursor, const ReportTexts& texts) {
    QTextTableFormat table_format;
    table_format.setBorder(1);
    table_format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    table_format.setBorderBrush(Qt::black);
    table_format.setBorderCollapse(true);
    table_format.setCellSpacing(0);
    table_format.setCellPadding(6);
    table_format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    table_format.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 17),
                                            QTextLength(QTextLength::PercentageLength, 33),
                                            QTextLength(QTextLength::PercentageLength, 17),
                                            QTextLength(QTextLength::PercentageLength, 33)});
    table_format.setTopMargin(6);
    table_format.setBottomMargin(12);

    QTextTable* table = cursor.insertTable(int(kGridRows.size()), 4, table_format);
    const QTextCharFormat caption = text_format(kTextPt, true);
    const QTextCharFormat value = text_format(kTextPt, false);
    auto fill = [&](int row, int column, int item) {
        QTextCursor cell = table->cellAt(row, column).firstCursorPosition();
        cell.setBlockFormat(block_format(Qt::AlignLeft));
        cell.insertText(QString::fromUtf8(kParticularLabels[size_t(item - 1)]), caption);
        cell = table->cellAt(row, column + 1).firstCursorPosition();
        cell.setBlockFormat(block_format(Qt::AlignLeft));
        insert_lines(cell, texts.items[size_t(item)], value);
    };
    for (int row = 0; row < int(kGridRows.size()); ++row) {
        const GridRow& r = kGridRows[size_t(row)];
        if (r.second < 0) table->mergeCells(row, 1, 1, 3);
        fill(row, 0, r.first);
        if (r.second >= 0) fill(row, 2, r.second);
    }
    cursor.movePosition(QTextCursor::End);
}

// The body's lines, section titles in bold; the first line goes into the
// cursor's current (empty) block.
void add_body(QTextCursor& cursor, const QString& body) {
    const QTextCharFormat plain = text_format(kTextPt, false);
    const QTextCharFormat section = text_format(kSectionPt, true);
    bool first = true;
    for (const QString& line : split_lines(body)) {
        const bool title = is_section_title(line);
        const QTextBlockFormat block = block_format(Qt::AlignLeft, title ? 8 : 0);
        const QTextCharFormat& chars = title ? section : plain;
        if (first) {
            cursor.setBlockFormat(block);
            cursor.setBlockCharFormat(chars);
            first = false;
        } else {
            cursor.insertBlock(block, chars);
        }
        cursor.insertText(line, chars);
    }
}

// Index of the page a line of the root frame lies on.
int page_of(const QTextLayout& layout, const QTextLine& line, qreal page_height) {
    return int((layout.position().y() + line.y() + line.height() / 2) / page_height);
}

// Splits every paragraph of the body that runs over a page boundary into one
// paragraph per page; the lines stay where they were. The document layout
// draws, besides the lines inside its clip rectangle, the last line of a
// paragraph above it: such a line, clipped out of sight, would still be in the
// next page's text, found twice by a search of the PDF.
void split_paragraphs_at_page_breaks(QTextDocument& doc, qreal page_height) {
    // Each split settles one boundary; the bound only guards against a layout
    // that would not settle.
    bool split = true;
    for (int guard = 0; split && guard < 100000; ++guard) {
        split = false;
        doc.pageCount();  // finishes the layout, which is otherwise done lazily
        for (QTextFrame::iterator it = doc.rootFrame()->begin(); !it.atEnd() && !split; ++it) {
            const QTextBlock block = it.currentBlock();
            if (!block.isValid()) continue;  // the particulars grid
            const QTextLayout* layout = block.layout();
            for (int i = 1; i < layout->lineCount() && !split; ++i) {
                const QTextLine line = layout->lineAt(i);
                if (page_of(*layout, line, page_height) == page_of(*layout, layout->lineAt(i - 1), page_height))
                    continue;
                QTextBlockFormat rest = block.blockFormat();
                rest.setTopMargin(0);
                QTextCursor cursor(&doc);
                cursor.setPosition(block.position() + line.textStart());
                cursor.insertBlock(rest, block.charFormat());
                split = true;  // the layout has changed: look again from the top
            }
        }
    }
}

}  // namespace

ReportTexts ReportTexts::from_utf8(const char* const texts[kTextCount]) {
    ReportTexts result;
    if (texts == nullptr) return result;
    for (size_t i = 0; i < result.items.size(); ++i)
        if (texts[i] != nullptr) result.items[i] = QString::fromUtf8(texts[i]);
    return result;
}

QStringList report_font_families() {
    return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")};
}

QStringList split_lines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    // A final line break ends the last line rather than starting an empty one.
    if (start < text.size() || lines.isEmpty()) lines.append(text.mid(start));
    return lines;
}

bool is_section_title(const QString& line) {
    const QString t = line.trimmed();
    return t.size() >= 2 && t.startsWith(u'【') && t.endsWith(u'】');
}

std::unique_ptr<QTextDocument> build_report_document(const ReportTexts& texts) {
    auto doc = std::make_unique<QTextDocument>();
    doc->setUndoRedoEnabled(false);
    doc->setDocumentMargin(0);
    QFont font(report_font_families().first());
    font.setFamilies(report_font_families());
    font.setPointSizeF(kTextPt);
    font.setStyleStrategy(kFontStrategy);
    doc->setDefaultFont(font);
    QTextOption option = doc->defaultTextOption();
    // A long line without break opportunities still wraps instead of running
    // off the page.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc->setDefaultTextOption(option);

    QTextCursor cursor(doc.get());
    const QTextCharFormat title = text_format(kTitlePt, true);
    cursor.setBlockFormat(block_format(Qt::AlignHCenter, 0, 10));
    cursor.setBlockCharFormat(title);
    insert_lines(cursor, texts.title(), title);

    add_particulars(cursor, texts);

    add_body(cursor, texts.body());

    const QTextCharFormat plain = text_format(kTextPt, false);
    if (!texts.print_date().isEmpty()) {
        cursor.insertBlock(block_format(Qt::AlignRight, 16), plain);
        insert_lines(cursor, QString::fromUtf8(kPrintDateLabel) + texts.print_date(), plain);
    }
    if (!texts.closing_note().isEmpty()) {
        cursor.insertBlock(block_format(Qt::AlignLeft, 8), plain);
        insert_lines(cursor, texts.closing_note(), plain);
    }
    return doc;
}

void set_report_page(QPagedPaintDevice& device) {
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                     QPageLayout::Millimeter));
}

int paint_report(const ReportTexts& texts, QPagedPaintDevice& device) {
    QPainter painter;
    if (!painter.begin(&device)) return 0;

    QFont footer_font(report_font_families().first());
    footer_font.setFamilies(report_font_families());
    footer_font.setPointSizeF(kFooterPt);
    footer_font.setStyleStrategy(kFontStrategy);
    painter.setFont(footer_font);
    const QFontMetricsF footer_metrics(painter.font(), &device);
    const qreal footer_height = footer_metrics.height() * 2;

    // The painter's origin is the top left corner of the printable area.
    const qreal width = device.width();
    const qreal body_height = device.height() - footer_height;

    std::unique_ptr<QTextDocument> doc = build_report_document(texts);
    doc->documentLayout()->setPaintDevice(&device);
    doc->setPageSize(QSizeF(width, body_height));
    split_paragraphs_at_page_breaks(*doc, body_height);
    const int pages = std::max(1, doc->pageCount());

    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    for (int page = 0; page < pages; ++page) {
        if (page > 0) device.newPage();
        const QRectF view(0, page * body_height, width, body_height);
        painter.save();
        painter.translate(0, -view.top());
        painter.setClipRect(view);
        // A line that starts or ends exactly on the page boundary belongs to
        // one page only.
        context.clip = view.adjusted(0, 1, 0, -1);
        doc->documentLayout()->draw(&painter, context);
        painter.restore();

        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, body_height, width, footer_height), Qt::AlignHCenter | Qt::AlignBottom,
                         footer_text(page + 1, pages));
    }
    painter.end();
    return pages;
}

QString report_characters(const ReportTexts& texts) {
    QString all = QString::fromUtf8(kPrintDateLabel) + footer_text(0, 0) + QStringLiteral("0123456789");
    for (const char* label : kParticularLabels) all += QString::fromUtf8(label);
    for (const QString& text : texts.items) all += text;
    return all;
}

void correct_pdf_text(QByteArray& pdf, const ReportTexts& texts) {
    correct_text_maps(pdf, text_map_corrections(report_characters(texts)));
}

bool correct_pdf_file_text(const QString& path, const ReportTexts& texts) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QByteArray pdf = in.readAll();
    in.close();
    if (!pdf.startsWith("%PDF-")) return false;
    correct_pdf_text(pdf, texts);
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(pdf) == pdf.size() && out.commit();
}

bool write_report_pdf(const ReportTexts& texts, const QString& path) {
    if (path.isEmpty()) return false;
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(texts.title());
        writer.setCreator(QStringLiteral("Palvex"));
        writer.setResolution(600);
        set_report_page(writer);
        if (paint_report(texts, writer) == 0) return false;
    }
    correct_pdf_text(pdf, texts);
    // Written beside the target and renamed over it at the end, so a failure
    // never leaves a half-written file in its place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(pdf) != pdf.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace palvex
