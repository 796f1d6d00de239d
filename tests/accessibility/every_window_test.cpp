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
#include <vector>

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

// A control and the name the screen reader announces it by; for a drop-down
// list marked caption, the caption it carries as its own accessible name.
struct Named {
    const char* control;
    const char* name;
    bool caption = false;
};

// A window of the main program, the name its test runs under, and what its
// row checks beside the common inspection: how many controls take the focus
// (at least, or exactly; of the window's own children only), the names of
// some of them, and the order in which Tab visits the controls that lie
// beside the first one named.
struct ProgramWindow {
    const char* name;
    const char* test_name;
    int focusable = 0;
    bool exactly = false;
    bool own_children_only = false;
    std::vector<Named> names = {};
    std::vector<const char*> tab_order = {};
};

const ProgramWindow kWindows[] = {
    {.name = "窗口_主窗口",
     .test_name = "MainWindow",
     .focusable = 9,
     .names = {{"编辑框_搜索", "患者手机号："}, {"列表框_患者信息", "患者"}, {"按钮_删除患者", "删除患者(d)"}},
     .tab_order = {"编辑框_搜索", "按钮_搜索患者", "按钮_新建病例", "按钮_刷新", "按钮_病例高级查询",
                   "列表框_患者信息", "按钮_增加病例记录", "按钮_修改患者基本信息", "按钮_删除患者"}},
    {.name = "窗口_新建病例", .test_name = "NewCase"},
    {.name = "窗口_快捷短语", .test_name = "PhrasePicker"},
    {.name = "窗口_增加病例记录", .test_name = "FurtherCaseRecord"},
    {.name = "窗口_修改患者基本信息", .test_name = "PatientParticulars"},
    {.name = "窗口_病例查看", .test_name = "CaseView"},
    {.name = "窗口_编辑病例", .test_name = "EditCase"},
    // A drop-down list announces its current item as its name on this
    // platform and takes its caption from its label.
    {.name = "窗口_病例高级查询",
     .test_name = "AdvancedQuery",
     .focusable = 9,
     .exactly = true,
     .own_children_only = true,
     .names = {{"组合框_查询日期", "查询日期：", true},
               {"编辑框_开始日期", "开始日期："},
               {"编辑框_结束日期", "截止日期："},
               {"编辑框_打印日期", "打印日期："},
               {"列表框_病例信息", "病例"},
               {"按钮_打印选中病例", "打印/导出选中病例"}},
     .tab_order = {"组合框_查询日期", "编辑框_开始日期", "编辑框_结束日期", "按钮_查询", "列表框_病例信息",
                   "按钮_打印选中病例", "编辑框_打印日期", "按钮_编辑选中病例", "按钮_删除选中病例"}},
    {.name = "窗口_病例信息", .test_name = "CaseInformation"},
    {.name = "窗口_数据概览", .test_name = "DataOverview"},
    {.name = "窗口_诊所信息配置",
     .test_name = "ClinicInformation",
     .focusable = 7,
     .names = {{"编辑框_诊所名称", "诊所名称："},
               {"编辑框_诊所简称", "诊所简称："},
               {"编辑框_联系电话", "联系电话："},
               {"编辑框_机构代码", "机构代码："},
               {"编辑框_法人姓名", "法人姓名："},
               {"按钮_取消", "取消"}},
     .tab_order = {"编辑框_诊所名称", "编辑框_诊所简称", "编辑框_联系电话", "编辑框_机构代码", "编辑框_法人姓名",
                   "按钮_确定", "按钮_取消"}},
    {.name = "窗口_数据备份还原设置", .test_name = "BackupAndRestore"},
    {.name = "窗口_医师管理",
     .test_name = "Physicians",
     .focusable = 11,
     .names = {{"编辑框_姓名", "姓名："},
               {"编辑框_特长", "特长："},
               {"组合框_性别", "性别：", true},
               {"按钮_删除选中医师", "删除选中医师"}},
     .tab_order = {"编辑框_姓名", "组合框_性别", "编辑框_手机号", "编辑框_工号", "编辑框_身份证号", "编辑框_特长",
                   "按钮_添加医师", "列表框_医师信息", "按钮_复制医师信息", "按钮_删除选中医师", "按钮_关闭"}},
    {.name = "窗口_打印内容设置",
     .test_name = "PrintContent",
     .focusable = 17,
     .names = {{"组合框_处方处治显示选择", "处方打印时的标题", true},
               {"组合框_备注标题类型", "是否显示备注标题", true},
               {"组合框_打印日期", "打印前是否编辑打印日期", true},
               {"选择框_处方", "打印处方/处治"}},
     .tab_order = {"选择框_诊疗号", "选择框_主诉", "选择框_现病史", "选择框_体格检查", "选择框_既往史",
                   "选择框_诊断", "选择框_治疗原则", "选择框_处方", "选择框_医生批注", "选择框_备注",
                   "选择框_诊疗医师", "选择框_就诊日期", "组合框_处方处治显示选择", "组合框_备注标题类型",
                   "组合框_打印日期", "按钮_确定", "按钮_取消"}},
};

// What the row finds amiss in the open window beside the common inspection,
// one line each.
QStringList row_problems(QWidget* window, const ProgramWindow& row) {
    QStringList problems;
    const auto controls = testing_support::focusable_controls(window, row.own_children_only);
    if (!controls.unnamed.isEmpty()) problems << QStringLiteral("unnamed: ") + controls.unnamed.join(QStringLiteral(", "));
    if (row.exactly ? controls.focusable != row.focusable : controls.focusable < row.focusable)
        problems << QStringLiteral("%1 controls take the focus, expected %2%3")
                        .arg(controls.focusable)
                        .arg(row.exactly ? QString() : QStringLiteral("at least "))
                        .arg(row.focusable);
    const auto control = [window](const char* name) { return window->findChild<QWidget*>(QString::fromUtf8(name)); };
    for (const Named& named : row.names) {
        QWidget* widget = control(named.control);
        if (widget == nullptr) {
            problems << QStringLiteral("no control ") + QString::fromUtf8(named.control);
            continue;
        }
        const QString heard = named.caption ? widget->accessibleName() : testing_support::accessible_name(widget);
        if (heard != QString::fromUtf8(named.name))
            problems << QString::fromUtf8(named.control) + QStringLiteral(" is announced as \"") + heard +
                            QStringLiteral("\", expected \"") + QString::fromUtf8(named.name) + QLatin1Char('"');
    }
    if (!row.tab_order.empty()) {
        QWidget* first = control(row.tab_order.front());
        if (first == nullptr) return problems << QStringLiteral("no control ") + QString::fromUtf8(row.tab_order.front());
        // Tab's order among the controls that lie beside the first, from the
        // first on (the focus chain, as Tab follows it).
        QStringList visited, expected;
        QWidget* w = first;
        for (const char* name : row.tab_order) {
            expected << QString::fromUtf8(name);
            visited << w->objectName();
            w = w->nextInFocusChain();
            while (w != first && (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() ||
                                  w->parentWidget() != first->parentWidget()))
                w = w->nextInFocusChain();
        }
        if (visited != expected)
            problems << QStringLiteral("Tab visits ") + visited.join(QStringLiteral(", ")) + QStringLiteral("; expected ") +
                            expected.join(QStringLiteral(", "));
    }
    return problems;
}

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
    const bool opened = open_window(name, [&](QWidget* window) {
        // The row's own checks first: the common inspection moves the focus.
        problems = row_problems(window, GetParam());
        problems << testing_support::window_problems(window);
    });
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
    // A drop-down list carries its caption as its own name (its selected item
    // is its value); Tab follows the visual order and leaves the phrase box.
    const ProgramWindow row = {.name = "窗口_快捷短语设置",
                               .test_name = "PhraseManager",
                               .focusable = 8,
                               .names = {{"组合框_短语实用", "短语适用：", true},
                                         {"组合框_部位", "部位：", true},
                                         {"编辑框_短语", "短语："},
                                         {"列表框_短语", "快捷短语"},
                                         {"按钮_清空", "清空"}},
                               .tab_order = {"组合框_短语实用", "组合框_部位", "编辑框_短语", "按钮_添加", "按钮_删除",
                                             "按钮_清空", "按钮_关闭", "列表框_短语"}};
    QStringList problems = row_problems(manager, row);
    problems << testing_support::window_problems(manager);
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n  ").toStdString();
    EXPECT_TRUE(manager->编辑框_短语->tabChangesFocus());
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
