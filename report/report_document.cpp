#include "report/report_document.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QLineF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <vector>

#include "report/pdf_unicode.h"

namespace palvex {

namespace {

// Type sizes in points. The clinic files the report on paper: common print
// sizes, so that a routine visit fits one sheet.
constexpr qreal kTitlePt = 18;
constexpr qreal kTextPt = 12;
constexpr qreal kSmallPt = 10;  // running header, page numbers, 病历号 line
constexpr qreal kSideMarginMm = 18;
constexpr qreal kTopBottomMarginMm = 15;

// Spacing in points.
constexpr qreal kTitleAfterPt = 6;
constexpr qreal kGridBeforePt = 4;
constexpr qreal kGridAfterPt = 8;
constexpr qreal kCellPaddingPt = 3;
constexpr qreal kSectionBeforePt = 4;
constexpr qreal kPrintDateBeforePt = 10;
constexpr qreal kClosingNoteBeforePt = 6;
constexpr qreal kHeaderGapPt = 3;   // between the header's text and its rule
constexpr qreal kHeaderAfterPt = 8;  // between the rule and the page's text
constexpr qreal kFooterGapPt = 6;
constexpr qreal kRulePt = 0.75;

constexpr qreal points(qreal pt) { return pt * kLayoutDpi / 72; }
constexpr qreal millimetres(qreal mm) { return mm / 25.4 * kLayoutDpi; }

// Glyphs straight from the font's character map, without OpenType
// substitutions: Qt maps a PDF's glyphs back to characters through that map
// only, so a substituted glyph (Noto CJK swaps the digits next to Latin
// letters: "A0017") would drop out of the PDF's text. Chinese and Latin need
// no shaping.
constexpr QFont::StyleStrategy kFontStrategy = QFont::PreferNoShaping;

const char kPrintDateLabel[] = "打印日期：";
const char kNameLabel[] = "姓名：";
const char kKeyLabel[] = "病历号：";
const char kHeaderSeparator[] = "\u3000\u3000";

// Positions 2 to 10 in the grid, row by row: two pairs of caption and value a
// row, the home address alone on its own full-width row.
struct GridRowItems {
    int first;   // index into ReportTexts::items
    int second;  // -1: the first spans the row
};
constexpr std::array<GridRowItems, 5> kGridRows = {{{1, 2}, {3, 4}, {5, 6}, {7, -1}, {8, 9}}};
// Column widths of the grid in percent: caption, value, caption, value.
constexpr std::array<int, 4> kGridColumns = {17, 33, 17, 33};

// A font of the report at a size fixed in layout units, whatever the device:
// the same glyph advances, so the same line breaks, everywhere.
QFont report_font(qreal pt, bool bold) {
    QFont font(report_font_families().first());
    font.setFamilies(report_font_families());
    font.setPixelSize(qRound(points(pt)));
    font.setBold(bold);
    font.setStyleStrategy(kFontStrategy);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Lays a text without line breaks out in lines of the given width, one under
// the other from y 0. A run without break opportunities wraps anywhere.
std::unique_ptr<QTextLayout> lay_out(const QString& text, const QFont& font, qreal width,
                                     Qt::Alignment alignment) {
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    qreal y = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

qreal layout_height(const QTextLayout& layout) {
    const int n = layout.lineCount();
    if (n == 0) return 0;
    const QTextLine last = layout.lineAt(n - 1);
    return last.y() + last.height();
}

// One paragraph of the flowing text.
struct Block {
    std::unique_ptr<QTextLayout> layout;
    qreal space_before = 0;    // left out at the top of a page
    bool keep_with_next = false;  // a section title: never alone at the foot of a page
    bool blank = false;           // an empty line: left out at the top of a page
};

// One cell of the particulars grid; its text stands `padding` inside it.
struct Cell {
    std::unique_ptr<QTextLayout> layout;
    qreal x = 0;
};
using Row = std::vector<Cell>;

// A line of text as painted: QTextLine::draw puts the line at origin + its
// own position in the layout.
struct PlacedLine {
    const QTextLayout* layout;
    int line;
    QPointF origin;
};

struct Page {
    std::vector<PlacedLine> lines;
    std::vector<QLineF> rules;
};

QString line_text(const QTextLayout& layout, int index) {
    const QTextLine line = layout.lineAt(index);
    return layout.text().mid(line.textStart(), line.textLength());
}

// Fills pages from the top down. Every line goes onto exactly one page.
class Paginator {
public:
    Paginator(qreal first_top, qreal top, qreal bottom) : first_top_(first_top), top_(top), bottom_(bottom) {
        pages_.emplace_back();
        y_ = first_top_;
    }

    std::vector<Page> take_pages() { return std::move(pages_); }

    // Places blocks[from, to).
    void place_blocks(const std::vector<Block>& blocks, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            if (blocks[i].keep_with_next && !at_top()) {
                // The title (or run of titles) and the first line after it
                // go to the next page together when they do not fit here.
                qreal need = 0;
                size_t j = i;
                for (; j < to && blocks[j].keep_with_next; ++j)
                    need += blocks[j].space_before + layout_height(*blocks[j].layout);
                if (j < to && blocks[j].layout->lineCount() > 0)
                    need += blocks[j].space_before + blocks[j].layout->lineAt(0).height();
                if (need > room() && need <= bottom_ - top_) new_page();
            }
            place_block(blocks[i]);
        }
    }

    void advance(qreal space) {
        if (!at_top()) y_ += space;
    }

    // A row of the grid: whole on one page when it fits one; a row taller
    // than a page goes on line by line, each cell on from where it stopped.
    void place_row(const Row& row, qreal padding, qreal left, qreal right) {
        std::vector<int> next(row.size(), 0);
        for (;;) {
            qreal rest = 0;
            for (size_t c = 0; c < row.size(); ++c) {
                const QTextLayout& layout = *row[c].layout;
                if (next[c] < layout.lineCount())
                    rest = std::max(rest, layout_height(layout) - layout.lineAt(next[c]).y());
            }
            const qreal whole = rest + 2 * padding;
            if (whole > room() && !at_top() && whole <= bottom_ - top_) new_page();

            const qreal top = y_;
            const qreal room_for_text = room() - 2 * padding;
            qreal used = 0;
            bool placed_any = false;
            bool done = true;
            for (size_t c = 0; c < row.size(); ++c) {
                const QTextLayout& layout = *row[c].layout;
                if (next[c] >= layout.lineCount()) continue;
                const qreal base = layout.lineAt(next[c]).y();
                while (next[c] < layout.lineCount()) {
                    const QTextLine line = layout.lineAt(next[c]);
                    const qreal line_bottom = line.y() + line.height() - base;
                    // A line taller than a whole page still goes somewhere.
                    const bool forced = !placed_any && at_top() && line.y() == base;
                    if (line_bottom > room_for_text && !forced) break;
                    put(layout, next[c], QPointF(row[c].x + padding, top + padding + line.y() - base));
                    used = std::max(used, line_bottom);
                    placed_any = true;
                    ++next[c];
                }
                if (next[c] < layout.lineCount()) done = false;
            }
            if (!placed_any) {
                new_page();
                continue;
            }
            const qreal height = used + 2 * padding;
            Page& page = pages_.back();
            page.rules.emplace_back(left, top, right, top);
            page.rules.emplace_back(left, top + height, right, top + height);
            for (const Cell& cell : row) page.rules.emplace_back(cell.x, top, cell.x, top + height);
            page.rules.emplace_back(right, top, right, top + height);
            y_ = top + height;
            if (done) return;
            new_page();
        }
    }

private:
    bool at_top() const { return y_ <= (pages_.size() == 1 ? first_top_ : top_); }
    qreal room() const { return bottom_ - y_; }

    void new_page() {
        pages_.emplace_back();
        y_ = top_;
    }

    void put(const QTextLayout& layout, int index, QPointF line_top_left) {
        const QTextLine line = layout.lineAt(index);
        pages_.back().lines.push_back({&layout, index, line_top_left - QPointF(0, line.y())});
    }

    void place_block(const Block& block) {
        if (block.blank && at_top()) return;
        advance(block.space_before);
        const QTextLayout& layout = *block.layout;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (line.height() > room() && !at_top()) new_page();
            put(layout, i, QPointF(0, y_));
            y_ += line.height();
        }
    }

    qreal first_top_, top_, bottom_;
    qreal y_ = 0;
    std::vector<Page> pages_;
};

}  // namespace

struct ReportPages::Impl {
    QSizeF size;
    std::vector<Block> blocks;  // title, 病历号 line, body, print date, closing note
    std::vector<Row> rows;      // the particulars grid
    std::vector<Page> pages;
    std::unique_ptr<QTextLayout> header;  // pages after the first
    QFont small_font = report_font(kSmallPt, false);
    qreal header_height = 0;
    qreal footer_height = 0;

    Block& add_block(const QString& text, const QFont& font, Qt::Alignment alignment, qreal space_before = 0) {
        Block block;
        block.layout = lay_out(text, font, size.width(), alignment);
        block.space_before = space_before;
        block.blank = text.isEmpty();
        blocks.push_back(std::move(block));
        return blocks.back();
    }

    void add_lines(const QString& text, const QFont& font, Qt::Alignment alignment, qreal space_before) {
        bool first = true;
        for (const QString& line : split_lines(text)) {
            add_block(line, font, alignment, first ? space_before : 0);
            first = false;
        }
    }
};

ReportPages::ReportPages(const ReportTexts& texts) : d_(std::make_unique<Impl>()) {
    Impl& d = *d_;
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    d.size = QSizeF(millimetres(a4.width() - 2 * kSideMarginMm), millimetres(a4.height() - 2 * kTopBottomMarginMm));
    const qreal width = d.size.width();

    const QFont title = report_font(kTitlePt, true);
    const QFont plain = report_font(kTextPt, false);
    const QFont bold = report_font(kTextPt, true);

    // Running header and page number.
    QString header = running_header_text(texts);
    header = QFontMetricsF(d.small_font).elidedText(header, Qt::ElideRight, width);
    d.header = lay_out(header, d.small_font, width, Qt::AlignLeft);
    d.header_height = layout_height(*d.header) + points(kHeaderGapPt + kHeaderAfterPt);
    const std::unique_ptr<QTextLayout> footer = lay_out(page_number_text(1, 1), d.small_font, width, Qt::AlignHCenter);
    d.footer_height = layout_height(*footer) + points(kFooterGapPt);

    // Title and 病历号, then the grid, then the flowing text.
    d.add_lines(texts.title(), title, Qt::AlignHCenter, 0);
    const size_t before_grid = d.blocks.size();
    if (!texts.patient_key.isEmpty())
        d.add_block(QString::fromUtf8(kKeyLabel) + texts.patient_key, d.small_font, Qt::AlignRight,
                    points(kTitleAfterPt));

    const qreal padding = points(kCellPaddingPt);
    std::array<qreal, 5> column_x{};
    for (size_t c = 0; c < kGridColumns.size(); ++c) column_x[c + 1] = column_x[c] + width * kGridColumns[c] / 100;
    column_x[4] = width;
    auto cell = [&](const QString& text, const QFont& font, size_t from, size_t to) {
        Cell result;
        result.x = column_x[from];
        const qreal cell_width = column_x[to] - column_x[from];
        result.layout = lay_out(split_lines(text).join(QChar::LineSeparator), font, cell_width - 2 * padding,
                                Qt::AlignLeft);
        return result;
    };
    for (const GridRowItems& items : kGridRows) {
        Row row;
        row.push_back(cell(QString::fromUtf8(kParticularLabels[size_t(items.first - 1)]), bold, 0, 1));
        row.push_back(cell(texts.items[size_t(items.first)], plain, 1, items.second < 0 ? 4 : 2));
        if (items.second >= 0) {
            row.push_back(cell(QString::fromUtf8(kParticularLabels[size_t(items.second - 1)]), bold, 2, 3));
            row.push_back(cell(texts.items[size_t(items.second)], plain, 3, 4));
        }
        d.rows.push_back(std::move(row));
    }

    const size_t body_start = d.blocks.size();
    for (const QString& line : split_lines(texts.body())) {
        if (is_section_title(line)) {
            Block& block = d.add_block(line, bold, Qt::AlignLeft, points(kSectionBeforePt));
            block.keep_with_next = true;
        } else {
            d.add_block(line, plain, Qt::AlignLeft);
        }
    }
    if (!texts.print_date().isEmpty())
        d.add_lines(QString::fromUtf8(kPrintDateLabel) + texts.print_date(), plain, Qt::AlignRight,
                    points(kPrintDateBeforePt));
    if (!texts.closing_note().isEmpty())
        d.add_lines(texts.closing_note(), plain, Qt::AlignLeft, points(kClosingNoteBeforePt));

    // Break into pages.
    Paginator paginator(0, d.header_height, d.size.height() - d.footer_height);
    paginator.place_blocks(d.blocks, 0, body_start);
    paginator.advance(points(body_start > before_grid ? kGridBeforePt : kTitleAfterPt));
    for (const Row& row : d.rows) paginator.place_row(row, padding, 0, width);
    paginator.advance(points(kGridAfterPt));
    paginator.place_blocks(d.blocks, body_start, d.blocks.size());
    d.pages = paginator.take_pages();
}

ReportPages::~ReportPages() = default;

int ReportPages::page_count() const { return int(d_->pages.size()); }

QSizeF ReportPages::page_size() const { return d_->size; }

void ReportPages::paint_page(QPainter& painter, int index) const {
    if (index < 0 || index >= page_count()) return;
    const Impl& d = *d_;
    const Page& page = d.pages[size_t(index)];
    painter.save();
    painter.setPen(QPen(Qt::black, points(kRulePt)));
    painter.setBrush(Qt::NoBrush);
    if (index > 0) {
        d.header->draw(&painter, QPointF(0, 0));
        const qreal rule_y = layout_height(*d.header) + points(kHeaderGapPt);
        painter.drawLine(QLineF(0, rule_y, d.size.width(), rule_y));
    }
    for (const PlacedLine& placed : page.lines) placed.layout->lineAt(placed.line).draw(&painter, placed.origin);
    for (const QLineF& rule : page.rules) painter.drawLine(rule);
    const std::unique_ptr<QTextLayout> footer =
        lay_out(page_number_text(index + 1, page_count()), d.small_font, d.size.width(), Qt::AlignHCenter);
    footer->draw(&painter, QPointF(0, d.size.height() - layout_height(*footer)));
    painter.restore();
}

QStringList ReportPages::page_lines(int index) const {
    QStringList lines;
    if (index < 0 || index >= page_count()) return lines;
    if (index > 0) lines << d_->header->text();
    for (const PlacedLine& placed : d_->pages[size_t(index)].lines) lines << line_text(*placed.layout, placed.line);
    lines << page_number_text(index + 1, page_count());
    return lines;
}

std::vector<ReportPages::PlacedText> ReportPages::page_texts(int index) const {
    std::vector<PlacedText> texts;
    if (index < 0 || index >= page_count()) return texts;
    for (const PlacedLine& placed : d_->pages[size_t(index)].lines) {
        const QTextLine line = placed.layout->lineAt(placed.line);
        texts.push_back({line_text(*placed.layout, placed.line),
                         QRectF(placed.origin + line.position(), QSizeF(line.width(), line.height())),
                         line.naturalTextRect().translated(placed.origin), placed.layout->font().bold()});
    }
    return texts;
}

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

QString page_number_text(int page, int pages) { return QStringLiteral("第 %1 页 / 共 %2 页").arg(page).arg(pages); }

QString running_header_text(const ReportTexts& texts) {
    QStringList parts;
    if (!texts.patient_name().isEmpty()) parts << QString::fromUtf8(kNameLabel) + texts.patient_name();
    if (!texts.patient_key.isEmpty()) parts << QString::fromUtf8(kKeyLabel) + texts.patient_key;
    // The name is one line of the header, whatever the caller gave.
    QString header = parts.join(QString::fromUtf8(kHeaderSeparator));
    for (QChar& c : header)
        if (c == u'\r' || c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u' ';
    return header;
}

void set_report_page(QPagedPaintDevice& device) {
    device.setPageLayout(QPageLayout(
        QPageSize(QPageSize::A4), QPageLayout::Portrait,
        QMarginsF(kSideMarginMm, kTopBottomMarginMm, kSideMarginMm, kTopBottomMarginMm), QPageLayout::Millimeter));
}

int paint_report(const ReportPages& pages, QPagedPaintDevice& device, const QList<int>& only) {
    QList<int> numbers = only;
    if (numbers.isEmpty())
        for (int page = 1; page <= pages.page_count(); ++page) numbers << page;
    QPainter painter;
    if (!painter.begin(&device)) return 0;
    // The painter's origin is the top left corner of the printable area.
    const QSizeF size = pages.page_size();
    const qreal natural_x = device.logicalDpiX() / kLayoutDpi;
    const qreal natural_y = device.logicalDpiY() / kLayoutDpi;
    const qreal fit = std::min({1.0, device.width() / (size.width() * natural_x),
                                device.height() / (size.height() * natural_y)});
    int painted = 0;
    for (const int number : std::as_const(numbers)) {
        if (number < 1 || number > pages.page_count()) continue;
        if (painted > 0 && !device.newPage()) break;
        painter.save();
        painter.scale(natural_x * fit, natural_y * fit);
        pages.paint_page(painter, number - 1);
        painter.restore();
        ++painted;
    }
    painter.end();
    return painted;
}

QString report_characters(const ReportTexts& texts) {
    QString all = QString::fromUtf8(kPrintDateLabel) + QString::fromUtf8(kNameLabel) + QString::fromUtf8(kKeyLabel) +
                  QString::fromUtf8(kHeaderSeparator) + page_number_text(0, 0) + QStringLiteral("0123456789…");
    for (const char* label : kParticularLabels) all += QString::fromUtf8(label);
    for (const QString& text : texts.items) all += text;
    all += texts.patient_key;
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

bool write_report_pdf(const ReportPages& pages, const ReportTexts& texts, const QString& path) {
    if (path.isEmpty()) return false;
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(texts.title());
        writer.setCreator(QStringLiteral("Palvex"));
        writer.setResolution(int(kLayoutDpi));
        set_report_page(writer);
        if (paint_report(pages, writer) == 0) return false;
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

bool write_report_pdf(const ReportTexts& texts, const QString& path) {
    if (path.isEmpty()) return false;
    const ReportPages pages(texts);
    return write_report_pdf(pages, texts, path);
}

}  // namespace palvex
