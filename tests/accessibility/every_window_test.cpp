// Every window of the three programs and the report preview, opened as the
// user opens it, tells the screen reader what it is and what its controls
// are, and every control in it can be reached and used from the keyboard.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>

#include "main/cases/case_view_window.h"
#include "main/cases/new_case_window.h"
#include "phrases/phrase_manager.h"
#include "report/report_preview.h"
#include "ui/access_rules.h"
#include "tests/accessibility/program_fixture.h"
#include "tests/support/accessibility.h"
#include "tests/support/open_database.h"
#include "updater/update_window.h"

namespace {

using accesstest::ProgramWindowsTest;

using Inspect = std::function<void(QWidget*)>;

// A window of the main program and the name its test runs under.
struct ProgramWindow {
    const char* name;
    const char* test_name;
};

const ProgramWindow kWindows[] = {
    {"窗口_主窗口", "MainWindow"},
    {"窗口_新建病例", "NewCase"},
    {"窗口_快捷短语", "PhrasePicker"},
    {"窗口_增加病例记录", "FurtherCaseRecord"},
    {"窗口_修改患者基本信息", "PatientParticulars"},
    {"窗口_病例查看", "CaseView"},
    {"窗口_编辑病例", "EditCase"},
    {"窗口_病例高级查询", "AdvancedQuery"},
    {"窗口_病例信息", "CaseInformation"},
    {"窗口_数据概览", "DataOverview"},
    {"窗口_诊所信息配置", "ClinicInformation"},
    {"窗口_数据备份还原设置", "BackupAndRestore"},
    {"窗口_医师管理", "Physicians"},
    {"窗口_打印内容设置", "PrintContent"},
};

void PrintTo(const ProgramWindow& window, std::ostream* out) { *out << window.name; }

class MainProgramWindow : public ProgramWindowsTest, public ::testing::WithParamInterface<ProgramWindow> {
protected:
    // Opens the window of this name as the user opens it from the main
    // window (through the windows before it); the findings of the inspection
    // made while it is open.
    QStringList problems_of(const QString& name);
};

QStringList MainProgramWindow::problems_of(const QString& name) {
    QStringList problems;
    const bool opened =
        open_window(name, [&](QWidget* window) { problems = testing_support::window_problems(window); });
    if (!opened) problems << QStringLiteral("the window did not open");
    return problems;
}

TEST_P(MainProgramWindow, AnnouncesItselfAndEveryControlAndTabReachesThem) {
    const QString name = QString::fromUtf8(GetParam().name);
    const QStringList problems = problems_of(name);
    EXPECT_TRUE(problems.isEmpty()) << name.toStdString() << ":\n  " << problems.join("\n  ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Windows, MainProgramWindow, ::testing::ValuesIn(kWindows),
                         [](const ::testing::TestParamInfo<ProgramWindow>& info) { return info.param.test_name; });

// The table holds every window of the main program.
TEST(ProgramWindowTable, HoldsEveryWindowOfTheMainProgram) {
    QStringList names;
    for (const ProgramWindow& w : kWindows) names << QString::fromUtf8(w.name);
    QStringList program = shell::kProgramWindowNames;
    names.sort();
    program.sort();
    EXPECT_EQ(names, program);
}

// ---- the phrase manager, the updater and the report preview ----

class CompanionWindow : public testing_support::ProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        // As the programs start.
        common::install_chinese_translation();
        ui::install_access_rules();
    }
    testing_support::ScriptedServices services;
};

TEST_F(CompanionWindow, PhraseManagerAnnouncesItselfAndEveryControl) {
    const std::string root = folder.path().toStdString();
    QDir(folder.path()).mkpath(QStringLiteral("病例数据"));
    QDir(folder.path()).mkpath(QStringLiteral("快捷短语"));
    records::create_missing_databases(root + "/病例数据/", root + "/快捷短语/");
    {
        auto db = testing_support::open_database(root + "/快捷短语/" + records::phrase_file_name(1), records::database_password());
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->add_record({1, 0, std::string("头痛三天")}));
        ASSERT_TRUE(db->add_record({2, 1, std::string("咳嗽")}));
    }
    phrases::context() = phrases::ProgramContext{};
    phrases::context().code_page = 936;
    phrases::context().program_folder = root;
    QPointer<phrases::PhraseManagerWindow> manager = new phrases::PhraseManagerWindow;
    manager->run_single_instance_guard = [] {};
    manager->start_up_phrase_window();
    manager->show();
    const QStringList problems = testing_support::window_problems(manager);
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n  ").toStdString();
    delete manager.data();
}

TEST_F(CompanionWindow, UpdaterAnnouncesItselfAndEveryControl) {
    updater::UpdateWindow update;
    update.编辑框_升级日志->setPlainText(QStringLiteral("检查到新版本：\r\n修正了若干问题。"));
    update.show();
    const QStringList problems = testing_support::window_problems(&update);
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n  ").toStdString();
}

TEST_F(CompanionWindow, ReportPreviewAnnouncesItselfAndEveryControl) {
    palvex::ReportTexts texts;
    texts.items[0] = QStringLiteral("康宁诊所患者病例报告单");
    texts.items[1] = QStringLiteral("张三");
    QStringList problems;
    bool inspected = false;
    palvex::PreviewHooks hooks;
    hooks.on_shown = [&](palvex::ReportPreview& preview) {
        inspected = true;
        // On a clinic's small screen (the test screen is 800 x 600) its
        // controls wrap into rows: every one shows.
        preview.resize(800, 600);
        problems = testing_support::window_problems(&preview);
        preview.reject();
    };
    palvex::run_preview(texts, hooks);
    ASSERT_TRUE(inspected);
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n  ").toStdString();
}

}  // namespace
