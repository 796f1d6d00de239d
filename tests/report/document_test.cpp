// Building blocks of the report: texts, lines, section titles, the document,
// and the repair of the PDF text map.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

#include "report/pdf_unicode.h"
#include "report/report_document.h"
#include "tests/support/qt_app.h"

namespace {

TEST(ReportTexts, NullEntriesAreEmptyAndBadUtf8IsReplaced) {
    const char* texts[13] = {"标题", nullptr, "\xff" "a", nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, "\xe4\xb8", nullptr, nullptr};
    const palvex::ReportTexts r = palvex::ReportTexts::from_utf8(texts);
    EXPECT_EQ(r.items[0], QStringLiteral("标题"));
    EXPECT_TRUE(r.items[1].isEmpty());
    EXPECT_EQ(r.items[2], QStringLiteral("\uFFFDa"));
    ASSERT_FALSE(r.items[10].isEmpty());  // a cut-off sequence
    for (QChar c : r.items[10]) EXPECT_EQ(c, QChar(0xFFFD));
    for (const QString& t : palvex::ReportTexts::from_utf8(nullptr).items) EXPECT_TRUE(t.isEmpty());
}

TEST(ReportLines, SplitAtEveryKindOfLineEnd) {
    struct Case {
        const char* text;
        QStringList lines;
    };
    const Case cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\rc", {"a", "b", "c"}},
        {"a\r\n", {"a"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\r\n\r\na", {"", "", "a"}},
        {"a\r\rb", {"a", "", "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(palvex::split_lines(QString::fromUtf8(c.text)), c.lines) << c.text;
}

TEST(ReportLines, SectionTitlesAreLinesInCornerBrackets) {
    const std::pair<const char*, bool> cases[] = {
        {"【主诉】", true}, {"  【处方】 ", true}, {"【】", true},  {"【主诉】头痛", false},
        {"主诉", false},    {"【", false},         {"", false},     {"诊疗医师： 李四", false},
    };
    for (const auto& [line, title] : cases) EXPECT_EQ(palvex::is_section_title(QString::fromUtf8(line)), title) << line;
}

TEST(ReportDocument, TitleGridBodyAndDateInPlace) {
    testing_support::app();
    palvex::ReportTexts texts;
    texts.items = {QStringLiteral("患者病例报告单"), QStringLiteral("张三"), QStringLiteral("男"),
                   QString(), QStringLiteral("42"), QString(), QString(), QStringLiteral("某地\r\n某街"),
                   QString(), QStringLiteral("已婚"), QStringLiteral("【主诉】\r\n头痛\r\n"),
                   QStringLiteral("2026年3月6日"), QString()};
    const auto doc = palvex::build_report_document(texts);

    const QTextBlock title = doc->firstBlock();
    EXPECT_EQ(title.text(), texts.items[0]);
    EXPECT_EQ(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    QTextTable* grid = nullptr;
    for (QTextFrame* frame : doc->rootFrame()->childFrames())
        if ((grid = qobject_cast<QTextTable*>(frame))) break;
    ASSERT_NE(grid, nullptr);
    auto cell = [&](int row, int column) {
        QTextCursor c = grid->cellAt(row, column).firstCursorPosition();
        c.setPosition(grid->cellAt(row, column).lastCursorPosition().position(), QTextCursor::KeepAnchor);
        return c.selectedText();
    };
    EXPECT_EQ(cell(0, 0), QStringLiteral("姓名"));
    EXPECT_EQ(cell(0, 1), QStringLiteral("张三"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("年龄"));
    EXPECT_EQ(cell(1, 3), QStringLiteral("42"));
    EXPECT_EQ(cell(3, 1), QStringLiteral("某地") + QChar::LineSeparator + QStringLiteral("某街"));
    EXPECT_EQ(grid->cellAt(3, 1).columnSpan(), 3);
    EXPECT_EQ(cell(4, 2), QStringLiteral("婚姻状况"));
    EXPECT_EQ(cell(4, 3), QStringLiteral("已婚"));

    QStringList body;
    bool section_bold = false, text_bold = true;
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
        if (b.text() == QStringLiteral("【主诉】")) section_bold = b.charFormat().fontWeight() == QFont::Bold;
        if (b.text() == QStringLiteral("头痛")) text_bold = b.charFormat().fontWeight() == QFont::Bold;
    }
    EXPECT_TRUE(section_bold);
    EXPECT_FALSE(text_bold);
    EXPECT_EQ(doc->lastBlock().text(), QStringLiteral("打印日期：2026年3月6日"));
}

// A ToUnicode map as Qt writes it, with a linear range and an array.
const char kCMap[] =
    "1 0 obj\n<< /Length 99 >>\nstream\n"
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
    "/CMapName /Adobe-Identity-UCS def\n"
    "2 beginbfrange\n<0000> <0000> <0000>\n<2F47> <2F48> [<2F47> <2ED3> <4E00> <2f47>]\n"
    "<0010> <0019> <2F47>\nendbfrange\nendcmap\nendstream\nendobj\n"
    "2 0 obj\n(<2F47>) [<2F47>]\nendobj\n";

TEST(PdfTextMap, ReplacesStandInsInsideTheArraysOfTextMapsOnly) {
    QByteArray pdf(kCMap);
    const QHash<char16_t, char16_t> corrections = {{0x2F47, 0x65E5}, {0x2ED3, 0x957F}};
    EXPECT_EQ(palvex::correct_text_maps(pdf, corrections), 3);
    EXPECT_EQ(pdf.size(), qsizetype(sizeof kCMap - 1));
    QByteArray expected(kCMap);
    expected.replace("[<2F47> <2ED3> <4E00> <2f47>]", "[<65E5> <957F> <4E00> <65E5>]");
    EXPECT_EQ(pdf, expected);
}

TEST(PdfTextMap, CorrectionsFollowTheCharactersUsed) {
    testing_support::app();
    // 日 and 长 share their glyphs with the radicals ⽇ (U+2F47) and ⻓ (U+2ED3).
    const auto used = palvex::text_map_corrections(QStringLiteral("日长天"));
    EXPECT_EQ(used.value(0x2F47), char16_t(0x65E5));
    EXPECT_EQ(used.value(0x2ED3), char16_t(0x957F));
    // A radical really written keeps its own code point.
    EXPECT_FALSE(palvex::text_map_corrections(QStringLiteral("日⽇")).contains(0x2F47));
}

}  // namespace
