// Loading libPalvex.so on first use: the real library, and every way it can
// fail without ending the program.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "report/palvex_loader.h"
#include "tests/report/pdf_tools.h"
#include "tests/support/qt_app.h"

using namespace report_tests;

namespace {

// Thirteen entries in the order the library takes them, some null, with a CRLF in the body at
// index 10.
const palvex::ReportTextPointers kSomeTexts = {"标题", "张三", nullptr, "13800001111", nullptr, nullptr, nullptr,
                                               nullptr,  nullptr, nullptr, "正文\r\n", "2026年3月6日", nullptr};

// The PDF must contain the patient's name, which shows the texts reached the rendering inside the
// library.
TEST(ReportLoader, LoadsTheBuiltLibraryAndRendersThroughIt) {
    testing_support::app();
    QTemporaryDir dir;
    palvex::ReportLibrary library(built_library());
    QString error;
    ASSERT_TRUE(library.load(&error)) << error.toStdString();
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    const palvex::ReportCall call = library.render_report_to_pdf(pdf.toUtf8().constData(), kSomeTexts);
    EXPECT_TRUE(call.called);
    EXPECT_EQ(call.result, 1);
    EXPECT_TRUE(call.error.isEmpty());
    EXPECT_TRUE(pdf_text(pdf).contains(QStringLiteral("张三")));
}

struct Failure {
    const char* name;
    const char* content;  // written as libPalvex.so; null: no file
    const char* message_start;
};

// Makes gtest print the case's name instead of the struct's bytes.
void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.name; }

class ReportLoaderFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(ReportLoaderFailure, ReportsAMessageInsteadOfCalling) {
    QTemporaryDir dir;
    // A fresh temporary folder, so in the no-file case the path surely does not exist.
    const QString path = dir.filePath(QString::fromLatin1(palvex::kLibraryFileName));
    if (GetParam().content != nullptr) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GetParam().content);
    }
    // Construction alone loads nothing; the load happens inside each call.
    palvex::ReportLibrary library(path);
    // Every call fails the same way (each one tries again).
    for (int attempt = 0; attempt < 2; ++attempt) {
        const palvex::ReportCall call = library.print_report(kSomeTexts);
        EXPECT_FALSE(call.called);
        EXPECT_TRUE(call.error.startsWith(QString::fromUtf8(GetParam().message_start))) << call.error.toStdString();
        // The system's reason follows the caption.
        EXPECT_GT(call.error.size(), QString::fromUtf8(GetParam().message_start).size());
    }
    // A failed load stops the PDF call too, not only print_report.
    EXPECT_FALSE(library.render_report_to_pdf("x.pdf", kSomeTexts).called);
}

// The last argument names each instance after its name field.
INSTANTIATE_TEST_SUITE_P(Cases, ReportLoaderFailure,
                         ::testing::Values(Failure{"MissingFile", nullptr, "无法加载打印组件libPalvex.so："},
                                           Failure{"NotALibrary", "%PDF-1.4 this is no library\n",
                                                   "无法加载打印组件libPalvex.so："},
                                           Failure{"EmptyFile", "", "无法加载打印组件libPalvex.so："}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReportLoader, LibraryWithoutPrintReportIsRefused) {
    palvex::ReportLibrary library(QStringLiteral(REPORT_FIXTURE_NO_ENTRY));
    QString error;
    EXPECT_FALSE(library.load(&error));
    // The message carries the fixture's own file name, not the default library name.
    EXPECT_TRUE(error.startsWith(QStringLiteral("打印组件libreport_fixture_no_entry.so中没有PrintReport函数："))) << error.toStdString();
    EXPECT_FALSE(library.print_report(kSomeTexts).called);
}

TEST(ReportLoader, PassesTheThirteenTextsInOrderWithNullsKept) {
    palvex::ReportLibrary library(QStringLiteral(REPORT_FIXTURE_PRINT_ONLY));
    palvex::ReportTextPointers texts{};
    const std::array<std::string, 13> values = {"t1", "t2", "t3", "t4", "t5", "t6", "t7",
                                                "t8", "t9", "t10", "t11", "t12", "t13"};
    // Every third entry (2, 5, 8, 11) is null, so the check below shows nulls arrive as nulls and
    // not as empty strings.
    for (size_t i = 0; i < 13; ++i) texts[i] = i % 3 == 2 ? nullptr : values[i].c_str();
    const palvex::ReportCall call = library.print_report(texts);
    ASSERT_TRUE(call.called) << call.error.toStdString();
    EXPECT_EQ(call.result, 42);

    // RTLD_NOLOAD gives a handle only if the fixture is already loaded, so success proves the
    // library keeps it loaded; dlclose then drops just this extra reference.
    void* handle = dlopen(REPORT_FIXTURE_PRINT_ONLY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto last = reinterpret_cast<const char* (*)(int)>(dlsym(handle, "FakeLastText"));
    ASSERT_NE(last, nullptr);
    for (int i = 0; i < 13; ++i) {
        if (texts[size_t(i)] == nullptr)
            EXPECT_EQ(last(i), nullptr) << i;
        else
            EXPECT_STREQ(last(i), texts[size_t(i)]) << i;
    }
    dlclose(handle);
    // Nor a way to take the 病历号: the report is printed without it.
    EXPECT_TRUE(library.print_report(texts, "2026-3-6-9-5-748213").called);

    // This older library has no PDF function: that call alone fails, with a message.
    const palvex::ReportCall pdf = library.render_report_to_pdf("x.pdf", texts);
    EXPECT_FALSE(pdf.called);
    EXPECT_EQ(pdf.error, QStringLiteral("打印组件libreport_fixture_print_only.so中没有RenderReportToPdf函数。"));
}

// The path does not exist at first; copying the fixture there shows the next call loads it without
// a new object.
TEST(ReportLoader, AFailedLoadIsTriedAgainAtTheNextCall) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(palvex::kLibraryFileName));
    palvex::ReportLibrary library(path);
    EXPECT_FALSE(library.print_report(kSomeTexts).called);
    ASSERT_TRUE(QFile::copy(QStringLiteral(REPORT_FIXTURE_PRINT_ONLY), path));
    const palvex::ReportCall call = library.print_report(kSomeTexts);
    EXPECT_TRUE(call.called) << call.error.toStdString();
    EXPECT_EQ(call.result, 42);
}

TEST(ReportLoader, ProgramLibraryLiesInTheProgramFolder) {
    testing_support::app();
    EXPECT_EQ(palvex::program_report_library().path(),
              QCoreApplication::applicationDirPath() + QStringLiteral("/libPalvex.so"));
}

}  // namespace
