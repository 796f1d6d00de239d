// Building blocks of the report: texts, lines, section titles, the document,
// and the repair of the PDF text map.
#include <gtest/gtest.h>

#include <map>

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

TEST(ReportDocument, TitleKeyGridBodyAndDateInPlace) {
    testing_support::app();
    palvex::ReportTexts texts;
    texts.items = {QStringLiteral("患者病例报告单"), QStringLiteral("张三"), QStringLiteral("男"),
                   QString(), QStringLiteral("42"), QString(), QString(), QStringLiteral("某地\r\n某街"),
                   QString(), QStringLiteral("已婚"), QStringLiteral("【主诉】\r\n头痛\r\n"),
                   QStringLiteral("2026年3月6日"), QString()};
    texts.patient_key = QStringLiteral("2026-3-6-9-5-748213");
    const palvex::ReportPages pages(texts);
    ASSERT_EQ(pages.page_count(), 1);
    // Empty values are empty lines of their cells.
    const QStringList expected = {
        "患者病例报告单", "病历号：2026-3-6-9-5-748213",
        "姓名", "张三", "性别", "男", "手机号", "", "年龄", "42", "身份证号", "", "民族", "",
        "家庭住址", QStringLiteral("某地") + QChar::LineSeparator, "某街", "职业", "", "婚姻状况", "已婚",
        "【主诉】", "头痛", "打印日期：2026年3月6日", "第 1 页 / 共 1 页"};
    EXPECT_EQ(pages.page_lines(0), expected);

    // The title centred; section titles bold, their texts not; the home
    // address over the three cells right of its caption.
    std::map<QString, palvex::ReportPages::PlacedText> placed;
    for (const auto& text : pages.page_texts(0)) placed.emplace(text.text, text);
    const double width = pages.page_size().width();
    const QRectF title = placed.at(QStringLiteral("患者病例报告单")).text_box;
    EXPECT_NEAR(title.center().x(), width / 2, width / 100);
    EXPECT_GT(title.left(), width / 4);
    EXPECT_TRUE(placed.at(QStringLiteral("【主诉】")).bold);
    EXPECT_FALSE(placed.at(QStringLiteral("头痛")).bold);
    const QRectF age = placed.at(QStringLiteral("42")).box;
    const QRectF address = placed.at(QStringLiteral("某街")).box;
    EXPECT_EQ(address.left(), placed.at(QStringLiteral("张三")).box.left());
    EXPECT_GT(address.right(), age.left());  // reaches into the last column
    EXPECT_GT(address.width(), 2 * age.width());
}

// However the text falls, a section title shares its page with the first
// line of its section; every page after the first starts with the running
// header.
TEST(ReportPages, SectionTitleNeverStandsLastOnAPage) {
    testing_support::app();
    int titles_opening_a_page = 0;
    for (int filler = 0; filler < 45; ++filler) {
        palvex::ReportTexts texts;
        texts.items[1] = QStringLiteral("张三");
        texts.patient_key = QStringLiteral("K1");
        for (int i = 0; i < filler; ++i) texts.items[10] += QStringLiteral("病情平稳，继续观察\r\n");
        texts.items[10] += QStringLiteral("【诊断】\r\n偏头痛\r\n【处方】\r\n川芎 10g\r\n");
        const palvex::ReportPages pages(texts);
        ASSERT_LE(pages.page_count(), 2);
        for (int p = 0; p < pages.page_count(); ++p) {
            QStringList lines = pages.page_lines(p);
            ASSERT_EQ(lines.takeLast(), palvex::page_number_text(p + 1, pages.page_count()));
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_FALSE(palvex::is_section_title(lines.last())) << filler << " lines, page " << p + 1;
            if (p == 0) continue;
            EXPECT_EQ(lines.first(), QStringLiteral("姓名：张三\u3000\u3000病历号：K1"));
            if (palvex::is_section_title(lines.value(1))) ++titles_opening_a_page;
        }
    }
    EXPECT_GE(titles_opening_a_page, 2);  // both titles did meet the foot of page 1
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
