// The report written to PDF by libPalvex.so, read back with poppler-utils.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "report/palvex.h"
#include "tests/report/pdf_tools.h"
#include "tests/support/qt_app.h"

using namespace report_tests;

namespace {

// Texts with characters whose glyphs Noto CJK shares with radicals
// (长 用 方 日 行 人 页), so a wrong text map shows.
Texts sample_texts() {
    // The thirteen null flags start false, so pointers() passes every item below. As the tests
    // here use them: index 0 is the title, 1 to 9 are the labelled grid fields, 10 is the body
    // with \r\n line breaks, 11 is the print date and 12 is the closing note.
    Texts t;
    t.items = {"仁和诊所患者病例报告单",
               "王长用",
               "男",
               "13800001111",
               "42",
               "11010119800101001X",
               "汉族",
               "北京市朝阳区人民路一号院",
               "行政人员",
               "已婚",
               "诊疗号： A0017\r\n就诊日期： 2026年3月6日9时30分\r\n【主诉】\r\n头痛三日，用药后无好转\r\n【诊断】\r\n"
               "偏头痛\r\n【处方】\r\n布洛芬 0.3g 每日两次\r\n诊疗医师： 方立\r\n\r\n",
               "2026年3月6日",
               "请按时复诊"};
    return t;
}

// Splits on any run of white space and drops empty parts, so "a\r\nb " gives {"a", "b"}. The tests
// then look for each word in order, since pdftotext may re-space or re-break lines.
QStringList words_of(const std::string& text) {
    return QString::fromStdString(text).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// Each test gets its own temporary folder, removed along with the fixture, and the shared
// QApplication from testing_support::app() before anything is rendered.
class ReportPdf : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::app();
        // Stops the test here if the folder could not be made, so no PDF is written under an
        // invalid path.
        ASSERT_TRUE(dir_.isValid());
    }
    QString path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

TEST_F(ReportPdf, EveryTextAppearsInOrderWithChineseIntact) {
    const Texts texts = sample_texts();
    const QString pdf = path(QStringLiteral("report.pdf"));
    // The library returns 1 when the PDF was written. These texts are meant to fit one page, so a
    // second page would mean the layout spilled over.
    ASSERT_EQ(render_with_library(pdf, texts.pointers()), 1);
    ASSERT_EQ(pdf_pages(pdf), 1);

    QStringList expected = words_of(texts.items[0]);
    const char* labels[] = {"姓名", "性别", "手机号", "年龄", "身份证号", "民族", "家庭住址", "职业", "婚姻状况"};
    // Builds the expected sequence for items 1 to 9: each item's label, then that item's words, in
    // grid order.
    for (int i = 1; i <= 9; ++i) expected << QString::fromUtf8(labels[i - 1]) << words_of(texts.items[size_t(i)]);
    // After the grid come the body words, the label before item 11, item 12, and the footer as a
    // one-page report prints it.
    expected << words_of(texts.items[10]) << QStringLiteral("打印日期：") << words_of(texts.items[11])
             << words_of(texts.items[12]) << QStringLiteral("第 1 页 / 共 1 页");
    const QString text = pdf_text(pdf);
    // Each needle is searched after the end of the previous match, so text that is present but out
    // of place also counts as missing.
    const int missing = first_missing_in_order(text, expected);
    // expected.value(-1) yields an empty string, so the message stays valid even when every needle
    // was found.
    EXPECT_EQ(missing, -1) << "not found in order: " << expected.value(missing).toStdString() << "\n"
                           << text.toStdString();
    // No radical stands in for the ideograph shown.
    for (QChar c : text) EXPECT_FALSE(c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF) << text.toStdString();
}

// The 病历号 passed by the tests below. It appears after 病历号： under the title on page 1 and in the
// running header of later pages.
const char kKey[] = "2026-3-6-9-5-748213";

// A page's text without any white space (pdftotext breaks and spaces lines
// as it likes).
QString packed(QString text) {
    // Static, so the pattern is compiled once. With Unicode properties, \s also matches the
    // ideographic space U+3000 that routine_visit's prescription lines contain.
    static const QRegularExpression space(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption);
    return text.remove(space);
}

// The report's characters as read back, without the running header (packed)
// and page numbers and white space: what must hold every character of the
// texts once.
QString body_characters(const QStringList& pages, const QString& header) {
    // Matched after packing, so "第 3 页 / 共 7 页" has already become "第3页/共7页".
    static const QRegularExpression page_number(QStringLiteral("第\\d+页/共\\d+页"));
    QString all;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        QString page = packed(pages[i]);
        // Drops the header only on pages after the first, and only where a page starts with it;
        // page 1 carries the title and 病历号 instead.
        if (i > 0 && page.startsWith(header)) page.remove(0, header.size());
        // QString::remove changes page in place and returns it, so what is appended is the page
        // with every page number taken out.
        all += page.remove(page_number);
    }
    return all;
}

TEST_F(ReportPdf, LongBodyFlowsOverPagesWithHeaderAndPageNumbers) {
    Texts texts = sample_texts();
    QStringList markers;
    std::string body;
    for (int i = 1; i <= 300; ++i) {
        if (i % 25 == 1) body += "【病程记录】\r\n";
        const QString marker = QStringLiteral("记录%1号").arg(i, 3, 10, QLatin1Char('0'));
        markers << marker;
        body += marker.toStdString() + " 病情平稳，继续观察\r\n";
    }
    texts.items[10] = body;
    const QString pdf = path(QStringLiteral("long.pdf"));
    // kKey is given, so pages after the first carry the header with the 病历号.
    ASSERT_EQ(render_with_library(pdf, texts.pointers(), kKey), 1);

    const QStringList pages = pdf_page_texts(pdf);
    // At least four pages guarantees middle pages that must both start with the header and end
    // with a page number.
    ASSERT_GE(pages.size(), 4);
    // pdf_page_texts splits at form feeds; agreeing with pdfinfo's count shows the split neither
    // lost nor added a page.
    EXPECT_EQ(pdf_pages(pdf), pages.size());
    const QString text = pages.join(QString());
    EXPECT_EQ(first_missing_in_order(text, markers), -1);
    // Exactly one occurrence per marker: a line drawn again after a break, or cut across two
    // pages, fails here.
    for (const QString& marker : markers) EXPECT_EQ(text.count(marker), 1) << marker.toStdString();
    // The print date comes after the last line, on the last page.
    EXPECT_GT(pages.last().indexOf(QStringLiteral("打印日期：")), pages.last().indexOf(markers.last()));

    // The running header in packed form: 姓名：, item 1, 病历号：, then the key, with all white space
    // gone.
    const QString header = QStringLiteral("姓名：王长用病历号：") + QString::fromLatin1(kKey);
    for (int page = 1; page <= pages.size(); ++page) {
        const QString packed_page = packed(pages[page - 1]);
        // The first page shows the 病历号 under the title and no running header.
        if (page == 1) {
            EXPECT_TRUE(packed_page.startsWith(QStringLiteral("仁和诊所患者病例报告单病历号：") + QString::fromLatin1(kKey)))
                << packed_page.left(60).toStdString();
        } else {
            EXPECT_TRUE(packed_page.startsWith(header)) << "page " << page << ": " << packed_page.left(40).toStdString();
        }
        // Page numbers count from 1 and carry the total; page 2 of five must end with 第2页/共5页.
        EXPECT_TRUE(packed_page.endsWith(QStringLiteral("第%1页/共%2页").arg(page).arg(pages.size())))
            << "page " << page << ": " << packed_page.right(40).toStdString();
        // A section title never stands last on a page.
        QStringList lines = pages[page - 1].split(u'\n', Qt::SkipEmptyParts);
        while (!lines.isEmpty() && (lines.last().trimmed().isEmpty() || lines.last().contains(u'页'))) lines.removeLast();
        // Nothing left would mean the page held only its footer and blanks.
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_NE(lines.last().trimmed(), QStringLiteral("【病程记录】")) << "page " << page;
    }
}

struct LongParagraph {
    const char* name;
    QString text;
    // Set by long_address only; the paragraph then goes into item 7 instead of the body.
    bool address = false;  // the home address in the grid, not the body
};

// gtest prints parameters in failure messages; printing only the name keeps thousands of
// characters out of them.
void PrintTo(const LongParagraph& p, std::ostream* out) { *out << p.name; }

LongParagraph chinese_paragraph() {
    const QString pool = QStringLiteral("患者三日前受凉后出现头痛以两侧颞部为主呈搏动性伴恶心无呕吐发热休息稍缓解夜间加重影响睡眠自服布洛芬略有好转今来诊纳差二便调，。");
    QString text;
    // Picks pool index (i*7 + i/13) mod pool size, so i = 0, 1, 2 give 0, 7, 14. Neighbours differ
    // and the drift every 13 steps avoids a fixed short period.
    for (int i = 0; i < 6000; ++i) text += pool[(i * 7 + i / 13) % pool.size()];
    return {"Chinese6000", text};
}

LongParagraph digits_paragraph() {
    QString text;
    // Digit (3i + i/10) mod 10: i = 0, 1, 2, 10 give 0, 3, 6, 1. There is no space anywhere to
    // break at.
    for (int i = 0; i < 12000; ++i) text += QChar(u'0' + (i * 3 + i / 10) % 10);
    return {"Digits12000", text};
}

LongParagraph latin_paragraph() {
    QString text;
    // Letter (5i + i/7) mod 26: i = 0, 1, 7 give A, F, K.
    for (int i = 0; i < 5000; ++i) text += QChar(u'A' + (i * 5 + i / 7) % 26);
    return {"Latin5000", text};
}

LongParagraph mixed_paragraph() {
    QString text;
    // Mixes Chinese, digits and Latin in one run. For i = 65 the piece is 血压105/80mmHg，脉65次/分；.
    for (int i = 0; i < 400; ++i) text += QStringLiteral("血压%1/80mmHg，脉%2次/分；").arg(100 + i % 60).arg(60 + i % 30);
    return {"Mixed", text};
}

LongParagraph long_address() {
    LongParagraph p = chinese_paragraph();
    p.name = "AddressTallerThanAPage";
    // 5000 characters of the Chinese text placed in the grid's address cell.
    p.text = p.text.left(5000);
    p.address = true;
    return p;
}

class ReportPdfLongParagraph : public ReportPdf, public ::testing::WithParamInterface<LongParagraph> {};

// A paragraph typed without line breaks runs over several pages; the text
// layer holds each of its characters once, in order, across every break.
TEST_P(ReportPdfLongParagraph, ReadsBackOnceAndInOrder) {
    const QString paragraph = GetParam().text;
    Texts texts = sample_texts();
    QString expected;
    if (GetParam().address) {
        texts.items[7] = paragraph.toStdString();
        expected = QStringLiteral("家庭住址") + paragraph + QStringLiteral("职业");
    } else {
        // Body lines are joined with \r\n, as in the other reports; body_characters strips them
        // with the rest of the white space.
        texts.items[10] = ("就诊日期： 2026年3月6日9时30分\r\n【现病史】\r\n" + paragraph + "\r\n【诊断】\r\n偏头痛\r\n").toStdString();
        // The expected text is in packed form: the section title, the paragraph, then the next
        // title and its line.
        expected = QStringLiteral("【现病史】") + paragraph + QStringLiteral("【诊断】偏头痛");
    }
    const QString pdf = path(QStringLiteral("paragraph.pdf"));
    ASSERT_EQ(render_with_library(pdf, texts.pointers(), kKey), 1);
    const QStringList pages = pdf_page_texts(pdf);
    EXPECT_GE(pages.size(), 3);
    // The header includes the key because kKey was passed at 870.
    const QString read = body_characters(pages, QStringLiteral("姓名：王长用病历号：") + QString::fromLatin1(kKey));
    // Exactly once means the paragraph survives every page break with no character dropped or
    // drawn twice.
    EXPECT_EQ(read.count(expected), 1) << "first difference at "
                                       << [&] {
                                              // For the message only: finds the paragraph's first
                                              // four characters and counts how many following
                                              // characters agree. If those four are absent, at is
                                              // -1 and the count stays 0.
                                              const qsizetype at = read.indexOf(expected.left(4));
                                              qsizetype i = 0;
                                              while (at >= 0 && at + i < read.size() && i < expected.size() &&
                                                     read[at + i] == expected[i])
                                                  ++i;
                                              return i;
                                          }();
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportPdfLongParagraph,
                         ::testing::Values(chinese_paragraph(), digits_paragraph(), latin_paragraph(),
                                           mixed_paragraph(), long_address()),
                         [](const ::testing::TestParamInfo<LongParagraph>& info) {
                             // Names each case by its name field, as in
                             // Cases/ReportPdfLongParagraph.ReadsBackOnceAndInOrder/Chinese6000.
                             return std::string(info.param.name);
                         });

// A routine visit, every print switch on, as the case view composes it.
Texts routine_visit() {
    Texts t = sample_texts();
    t.items[7] = "北京市朝阳区人民路一号院3号楼2单元501室";
    t.items[10] =
        "就诊日期： 2026年3月6日9时30分\r\n【主诉】\r\n头痛三日，伴恶心，夜间加重。\r\n【现病史】\r\n"
        "患者三日前受凉后出现头痛，以两侧颞部为主，呈搏动性，伴恶心，无呕吐，无发热，休息后稍缓解，夜间加重，"
        "影响睡眠。自服布洛芬后略有好转，今来诊。纳差，二便调。\r\n【体格检查】\r\n神清，精神可，颈软，双侧瞳孔"
        "等大等圆，对光反射灵敏。舌淡红，苔薄白，脉浮紧。血压 128/80mmHg。\r\n【既往史】\r\n既往体健，否认高血压、"
        "糖尿病病史，否认药物过敏史。\r\n【诊断】\r\n头痛（风寒证）\r\n【治疗原则】\r\n疏风散寒，通络止痛。\r\n"
        "【处方】\r\n川芎 10g　白芷 10g　羌活 10g　防风 10g\r\n细辛 3g　荆芥 10g　甘草 6g　薄荷 6g（后下）\r\n"
        "共 5 剂，每日一剂，水煎分两次温服。\r\n【医生批注】\r\n注意保暖，避免受凉，清淡饮食。\r\n【备注】\r\n"
        "三日后复诊。\r\n诊疗医师： 方立\r\n\r\n";
    // An empty string rather than a null pointer, so the note is passed but draws nothing.
    t.items[12] = "";
    return t;
}

TEST_F(ReportPdf, RoutineOneVisitReportFitsOneSheet) {
    const QString pdf = path(QStringLiteral("routine.pdf"));
    ASSERT_EQ(render_with_library(pdf, routine_visit().pointers(), kKey), 1);
    EXPECT_EQ(pdf_pages(pdf), 1);
    // Packing removes the spaces around the doctor's name, so this matches the last body lines
    // wherever the spaces fell.
    EXPECT_TRUE(packed(pdf_text(pdf)).contains(QStringLiteral("三日后复诊。诊疗医师：方立")));
}

TEST_F(ReportPdf, LinesWithoutBreakOpportunitiesWrapInsideThePage) {
    Texts texts = sample_texts();
    std::string latin, digits, chinese;
    // 1500 letters, 300 digits and 320 ideographs, none with a space. The digits fill the grid's
    // address cell; the other two go into the body.
    for (int i = 0; i < 150; ++i) latin += "ABCDEFGHIJ";
    for (int i = 0; i < 30; ++i) digits += "0123456789";
    for (int i = 0; i < 80; ++i) chinese += "病史记录";
    texts.items[7] = digits;                                   // address, in the grid
    texts.items[10] = "【现病史】\r\n" + latin + "\r\n" + chinese + "\r\n";  // body
    const QString pdf = path(QStringLiteral("wide.pdf"));
    ASSERT_EQ(render_with_library(pdf, texts.pointers()), 1);

    const std::vector<PdfWord> words = pdf_words(pdf);
    ASSERT_FALSE(words.empty());
    for (const PdfWord& w : words) {
        // 18 mm margins: nothing may come near the paper's edge.
        EXPECT_GE(w.x_min, 40) << w.text.toStdString();
        EXPECT_LE(w.x_max, w.page_width - 40) << w.text.toStdString();
        // The bottom check keeps each word's y_max at least 20 points short of the page height.
        EXPECT_LE(w.y_max, w.page_height - 20) << w.text.toStdString();
    }
    // The lines read back whole once the page numbers and headers between
    // pages are gone.
    const QString joined = body_characters(pdf_page_texts(pdf), QStringLiteral("姓名：王长用"));
    for (const std::string& s : {latin, digits, chinese})
        EXPECT_TRUE(joined.contains(QString::fromStdString(s))) << s.substr(0, 20);
}

TEST_F(ReportPdf, EmbedsACjkFont) {
    const QString pdf = path(QStringLiteral("fonts.pdf"));
    ASSERT_EQ(render_with_library(pdf, sample_texts().pointers()), 1);
    // pdffonts lists one font per line, under two header lines that the pattern below does not
    // match.
    const ToolRun fonts = run_tool(QStringLiteral("pdffonts"), {pdf});
    ASSERT_TRUE(fonts.ok);
    // Columns: name type... encoding emb sub uni object ID.
    const QRegularExpression embedded(QStringLiteral("^\\S*CJK\\S*\\s.*\\s(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+$"),
                                      QRegularExpression::MultilineOption);
    bool found = false;
    // captured(1) is the emb column of a font whose name contains CJK. `|=` over all matches sets
    // found if any such font is embedded; fonts without CJK in the name are ignored.
    for (auto it = embedded.globalMatch(fonts.out); it.hasNext();) found |= it.next().captured(1) == "yes";
    EXPECT_TRUE(found) << fonts.out.toStdString();
}

struct BadInput {
    const char* name;
    std::array<const char*, 13> texts;
    // Each entry is searched for in the read-back text.
    std::vector<const char*> shown;  // texts (UTF-8) that must appear
    bool replacement;                // U+FFFD must appear
};

void PrintTo(const BadInput& input, std::ostream* out) { *out << input.name; }

class ReportPdfBadInput : public ReportPdf, public ::testing::WithParamInterface<BadInput> {};

TEST_P(ReportPdfBadInput, GivesAValidOnePageReport) {
    const BadInput& input = GetParam();
    const QString pdf = path(QStringLiteral("bad.pdf"));
    // The array goes in as it stands, so null entries reach the library as null pointers.
    ASSERT_EQ(render_with_library(pdf, input.texts), 1);
    EXPECT_EQ(pdf_pages(pdf), 1);
    const QString text = pdf_text(pdf);
    // The label of the last grid field is drawn even when every text is null, which shows the grid
    // itself was drawn.
    EXPECT_TRUE(text.contains(QStringLiteral("婚姻状况")));
    for (const char* s : input.shown) EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
    if (input.replacement) {
        EXPECT_TRUE(text.contains(QChar(0xFFFD))) << text.toStdString();
    }
}

// InvalidUtf8 mixes valid text with bytes that are not UTF-8 and expects the valid pieces plus
// U+FFFD. AllNull's {} sets all thirteen pointers to null. EmptyBody mixes nulls with empty
// strings.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportPdfBadInput,
    ::testing::Values(
        BadInput{"InvalidUtf8",
                 {"标题\xff", "\xfe张三\xe4\xb8", "\xc0\xaf", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, "第一行\xc3\x28\r\n\xed\xa0\x80第二行", "\x80", nullptr},
                 {"标题", "张三", "第一行", "第二行"},
                 true},
        BadInput{"AllNull", {}, {}, false},
        BadInput{"EmptyBody",
                 {"患者病例报告单", "李四", "女", nullptr, "30", nullptr, nullptr, nullptr, nullptr, "其他", "", "",
                  nullptr},
                 {"患者病例报告单", "李四", "其他"},
                 false}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

TEST_F(ReportPdf, NullTextArrayGivesAnEmptyReport) {
    // Loaded directly because render_with_library always passes an array; RTLD_LOCAL keeps the
    // library's symbols out of the global scope.
    void* handle = dlopen(built_library().toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto render = reinterpret_cast<PalvexRenderReportToPdfFn>(dlsym(handle, "RenderReportToPdf"));
    ASSERT_NE(render, nullptr);
    const QString pdf = path(QStringLiteral("null.pdf"));
    EXPECT_EQ(render(pdf.toUtf8().constData(), nullptr), 1);
    EXPECT_EQ(pdf_pages(pdf), 1);
    // A null text array still gives a one-page report, while a null path gives 0.
    EXPECT_EQ(render(nullptr, nullptr), 0);
    dlclose(handle);
}

// The 病历号 given before a call serves that report only.
TEST_F(ReportPdf, PatientKeyServesTheNextReportOnly) {
    void* handle = dlopen(built_library().toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto set_key = reinterpret_cast<PalvexSetReportPatientKeyFn>(dlsym(handle, "SetReportPatientKey"));
    auto render = reinterpret_cast<PalvexRenderReportToPdfFn>(dlsym(handle, "RenderReportToPdf"));
    ASSERT_NE(set_key, nullptr);
    ASSERT_NE(render, nullptr);
    const Texts texts = sample_texts();
    const auto pointers = texts.pointers();
    const QString first = path(QStringLiteral("first.pdf")), second = path(QStringLiteral("second.pdf"));
    // Set once before two renders: only the first PDF may carry it, and the second must have no
    // 病历号 label at all.
    set_key("KEY-001");
    EXPECT_EQ(render(first.toUtf8().constData(), pointers.data()), 1);
    EXPECT_EQ(render(second.toUtf8().constData(), pointers.data()), 1);
    EXPECT_TRUE(pdf_text(first).contains(QStringLiteral("病历号：KEY-001")));
    EXPECT_FALSE(pdf_text(second).contains(QStringLiteral("病历号")));
    dlclose(handle);
}

TEST_F(ReportPdf, UnwritablePathGivesZeroAndLeavesNoFile) {
    const QString missing_folder = path(QStringLiteral("no/such/folder/report.pdf"));
    // A path under missing folders gives 0 and leaves nothing behind.
    EXPECT_EQ(render_with_library(missing_folder, sample_texts().pointers()), 0);
    EXPECT_FALSE(QFile::exists(missing_folder));
    // filePath of an empty name is the temporary folder itself, which cannot be written as a file.
    EXPECT_EQ(render_with_library(path(QString()), sample_texts().pointers()), 0);  // a folder
    EXPECT_EQ(render_with_library(QString(), sample_texts().pointers()), 0);
}

TEST_F(ReportPdf, ReplacesAnExistingFile) {
    const QString pdf = path(QStringLiteral("old.pdf"));
    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("not a pdf");
    }
    ASSERT_EQ(render_with_library(pdf, sample_texts().pointers()), 1);
    // The non-PDF bytes were replaced, since pdfinfo now reads one page.
    EXPECT_EQ(pdf_pages(pdf), 1);
}

TEST(ReportLibraryFile, ExportsOnlyTheCEntryPoints) {
    const ToolRun nm = run_tool(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), built_library()});
    ASSERT_TRUE(nm.ok);
    QSet<QString> names;
    // The last space-separated field of each nm line is the symbol name.
    for (const QString& line : nm.out.split(u'\n', Qt::SkipEmptyParts)) names.insert(line.section(u' ', -1));
    // Exactly these three names: any other exported symbol fails. Unmangled names show C linkage.
    EXPECT_EQ(names, (QSet<QString>{QStringLiteral("PrintReport"), QStringLiteral("RenderReportToPdf"),
                                    QStringLiteral("SetReportPatientKey")}));
}

// A caller without any Qt application and without a display: the PDF is still
// written; the preview cannot be shown and says so by its result, without
// ending the process.
TEST_F(ReportPdf, PlainCallerWithoutApplicationOrDisplay) {
    const QString pdf = path(QStringLiteral("plain.pdf"));
    // ctypes arrays start zero-filled, so every text except texts[1] is null; PrintReport receives
    // thirteen None arguments.
    const QString script = QStringLiteral(
        "import ctypes, sys\n"
        "lib = ctypes.CDLL(sys.argv[1])\n"
        "texts = (ctypes.c_char_p * 13)()\n"
        "texts[1] = '张三'.encode()\n"
        "r = lib.RenderReportToPdf(sys.argv[2].encode(), texts)\n"
        "p = lib.PrintReport(*([None] * 13))\n"
        "print(r, p)\n");
    QProcess python;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no display variables and no platform override, Qt cannot open a window in the child.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
#ifdef MERVO_ASAN_RUNTIME
    // A sanitized library needs the sanitizer's run time loaded before
    // anything else. Python frees little of its own at its end, and every
    // allocation of the library called from it has Python's frames beneath it,
    // so leaks are not looked for in this process (the library's own are, in
    // the tests that load it into this program).
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(MERVO_ASAN_RUNTIME));
    // Keeps any options already set and appends the leak setting after them.
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
#endif
    python.setProcessEnvironment(env);
    // After -c, sys.argv[1] is the library path and sys.argv[2] the PDF path.
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, built_library(), pdf});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // 1 for the written PDF and 0 for the preview that could not be shown, printed by a process
    // that ran to its end.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), QStringLiteral("1 0"));
    EXPECT_TRUE(pdf_text(pdf).contains(QStringLiteral("张三")));
}

}  // namespace
