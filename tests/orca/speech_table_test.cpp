// What a physician hears with Orca, end to end: the real programs under an X
// server, a window manager, the accessibility bus and Orca itself (started and
// ended by the test), driven by real key events through XTest. The words Orca
// speaks are read from its log after each step.
//
// One table: each row starts a program afresh over the same program folder
// (rows never save, but for the last ones, which say so), then runs its
// steps. A step presses its keys and waits until Orca has said its fragments,
// in that order (a deadline only a failing step reaches; no fixed sleeps). A
// step with fragments that must NOT be said listens for a quiet while after
// its keys. To add a row, add an entry to kRows; a row whose behaviour is
// still to come carries `disabled` (why) and is skipped until that lands. MERVO_ORCA_VERBOSE=1 prints everything Orca
// said at every step, MERVO_ORCA_ROW=TEXT runs only the rows containing TEXT.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <sys/types.h>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "common/text.h"
#include "records/records.h"
#include "records/settings_defaults.h"
#include "engine/record_db.h"
#include "engine/settings_file.h"
#include "tests/orca/orca_session.h"
#include "tests/support/empty_databases.h"
#include "tests/support/http_server.h"
#include "tests/support/programs.h"
#include "tests/support/qt_app.h"

namespace {

constexpr int kHearMs = 15000;   // only a failing step waits this long
constexpr int kQuietMs = 2000;   // how long a step listens for what must not be said
constexpr int kSettleMs = 1000;  // no speech for this long: the steps before are all said

enum class Program { main, ombrel };

struct Step {
    QString keys;                 // pressed first; empty: none
    QStringList heard;            // what Orca says next, in this order
    QStringList not_heard = {};   // what it must not say within kQuietMs
};

struct Row {
    const char* what;
    Program program;
    std::vector<Step> steps;
    const char* disabled = nullptr;  // why the row does not run yet
    bool newer_version = false;      // the real updater runs and finds a newer version published
    bool tray = false;               // a system tray on the desktop, its icon clicked by "tray:left"/"tray:right"
};

QString q(const char* text) { return QString::fromUtf8(text); }
QStringList words(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* t : texts) out << QString::fromUtf8(t);
    return out;
}
Step step(const char* keys, std::initializer_list<const char*> heard) { return {q(keys), words(heard)}; }

// The main window as it opens: the window, then the search box.
const Step kMainOpens = step("", {"mervo病例管理系统", "患者手机号"});
// The same to its last word, the search box's description, which Orca says a
// moment after the box's name: a step that listens for silence starts only
// after it.
const Step kMainOpensWhole = step("", {"mervo病例管理系统", "患者手机号", "请输入患者手机号或病历号"});
const Step kOmbrelOpens = step("", {"快捷短语设置", "短语适用", "主诉短语"});

// A number that no patient has, searched from the search box: a message box.
const Step kNotFound = step("type:13900000000 Return", {"信息", "未找到患者！", "确定"});

// From the search box to the patient list, whose current row is selected.
const Step kToPatient = step("Tab Tab Tab Tab Tab", {"患者", "张三"});

// n times the same steps.
std::vector<Step> repeat(int n, std::vector<Step> steps, std::vector<Step> before = {kMainOpens}) {
    for (int i = 0; i < n; ++i) before.insert(before.end(), steps.begin(), steps.end());
    return before;
}

const std::vector<Row> kRows = {
    // ---- a window's first focus ----
    {"主窗口 opens with the search box", Program::main, {kMainOpens}},
    {"新建病例 opens with 姓名", Program::main, {kMainOpens, step("Alt+q", {"新建病例", "姓名"})}},
    {"增加病例记录 opens with the patient's name", Program::main,
     {kMainOpens, kToPatient, step("Alt+a", {"提示", "是否导入该患者最后一条病例"}),
      step("Return", {"张三", "病例记录增加", "诊疗号"})}},
    {"修改患者基本信息 opens with 姓名 and its text", Program::main,
     {kMainOpens, kToPatient, step("Alt+g", {"修改患者基本信息", "姓名", "张三"})}},
    {"病例高级查询 opens with 查询日期 and its value", Program::main,
     {kMainOpens, step("Alt+c", {"病例高级查询", "查询日期", "当日"}), step("Down", {"昨日"})}},
    {"医师管理 opens from the menu", Program::main,
     {kMainOpens, step("F10 Right Down Down Down Return", {"医师管理", "姓名"})}},
    {"诊所信息配置 opens and reads its whole name", Program::main,
     {kMainOpens, step("F10 Right Return", {"诊所信息配置", "诊所名称", "光明诊所"})}},
    {"数据概览 opens with its text", Program::main,
     {kMainOpens, step("F10", {"查看", "数据概览"}), step("Return", {"mervo病例系统数据概览", "数据概览", "【诊所机构信息】"})}},
    {"Ombrel opens with 短语适用 and its value", Program::ombrel, {kOmbrelOpens}},
    {"数据备份还原设置 opens", Program::main, {kMainOpens, step("F10 Right Down Down Return", {"数据备份还原设置", "自动备份目录"}),
      step("Tab Tab Tab", {"备份方式", "每天首次退出程序时"})}},
    {"打印内容设置 opens", Program::main, {kMainOpens, step("F10 Right Down Down Down Down Return", {"打印内容设置", "打印诊疗号"}),
      step("Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab", {"【处方】"}), step("Down", {"【处治】"})}},

    // ---- drop-down lists speak their value, on focus and on change ----
    {"新建病例 性别 speaks 男, then 女 after Down", Program::main,
     {kMainOpens, step("Alt+q", {"新建病例", "姓名"}), step("Tab", {"性别", "男"}), step("Down", {"女"})}},
    {"新建病例 婚姻状况 and 民族", Program::main,
     {kMainOpens, step("Alt+q", {"新建病例", "姓名"}), step("Tab Tab Tab", {"民族", "汉族"}),
      step("Tab", {"婚姻状况", "未婚"}), step("Down", {"已婚"})}},
    {"新建病例 诊疗医师", Program::main,
     {kMainOpens, step("Alt+q", {"新建病例", "姓名"}),
      step("Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab", {"诊疗医师", "李医生"})}},
    {"医师管理 性别", Program::main,
     {kMainOpens, step("F10 Right Down Down Down Return", {"医师管理", "姓名"}), step("Tab", {"性别", "男"}),
      step("Down", {"女"})}},
    {"Ombrel 部位 speaks its value and its change", Program::ombrel,
     {kOmbrelOpens, step("Tab", {"部位", "头面部"}), step("Down", {"颈肩部"})}},

    // ---- a box's whole text when it takes the focus ----
    {"医师管理 list and boxes read whole", Program::main,
     {kMainOpens, step("F10 Right Down Down Down Return", {"医师管理", "姓名"}),
      step("Tab Tab Tab Tab Tab Tab Tab", {"医师信息", "李医生", "13900000002"})}},
    {"修改患者基本信息 手机号 read whole", Program::main,
     {kMainOpens, kToPatient, step("Alt+g", {"修改患者基本信息", "姓名", "张三"}),
      step("Tab Tab Tab Tab Tab", {"手机号", "13800000001"})}},

    {"Tab out of a box with its text selected says nothing of the selection", Program::main,
     {kMainOpens, kToPatient, step("Alt+g", {"修改患者基本信息", "姓名", "张三"}),
      step("Tab Tab Tab Tab Tab", {"手机号", "13800000001"}),
      {q("Tab"), words({"身份证号", "110101198601011234"}), words({"取消选中", "unselected"})}}},

    // ---- the first Tab into an empty box ----
    {"新建病例 empty boxes speak on the first Tab", Program::main,
     {kMainOpens, step("Alt+q", {"新建病例", "姓名"}), step("Tab Tab Tab Tab Tab", {"手机号"}),
      step("Tab", {"身份证号"}), step("Tab", {"家庭住址"}), step("Tab", {"职业"}), step("Tab", {"诊疗号"})}},

    // ---- a list speaks its current row on entry ----
    {"患者 list at start speaks its one row", Program::main,
     {kMainOpens, step("Tab Tab Tab Tab Tab", {"患者", "张三", "13800000001"})}},
    {"患者 list after 刷新", Program::main,
     {kMainOpens, step("Alt+f", {"患者", "张三", "13800000001"})}},  // 刷新 gives the list the focus
    {"刷新 with focus in the list speaks the row, and Enter acts on it", Program::main,
     {kMainOpens, kToPatient, step("Alt+f", {"张三"}), step("Return", {"病例查看", "日期"})}},
    {"患者 list after a search with one match", Program::main,
     {kMainOpens, step("type:13800000001 Return", {"张三", "13800000001"})}},
    {"phrase picker: 部位 tree and 短语 list", Program::main,
     {kMainOpens, step("Alt+q", {"新建病例", "姓名"}),
      step("Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab", {"主诉"}),
      step("Menu", {"快捷短语-主诉", "内容"}), step("Tab", {"部位", "头面部"}), step("Return", {"头痛三天"})}},
    {"Ombrel list speaks the phrase of its row", Program::ombrel,
     {kOmbrelOpens, step("Tab Tab Tab Tab Tab Tab Tab", {"头痛三天"})}},

    // ---- case view and report preview ----
    {"病例查看 opens from the list with its 日期 value", Program::main,
     {kMainOpens, step("type:13800000001 Return", {"张三"}), step("Return", {"日期", "全部病例记录"}), step("Down", {"2026年3月6日"})}},
    {"打印预览 opens from 病例查看", Program::main,
     {kMainOpens, step("type:13800000001 Return", {"张三"}), step("Return", {"日期"}),
      step("Return Tab Return", {"提示"}), step("Return", {"打印预览", "打印"})}},

    // ---- menus: Alt+letter and F10 open the menu bar's menus every time ----
    {"Alt+p opens 选项 20 times out of 20", Program::main,
     repeat(20, {step("Alt+p", {"选项", "诊所信息设置"}), step("Down", {"快捷短语管理"}),
                 step("Escape", {"选项"}), step("Escape", {"患者手机号"})})},
    {"F10 opens 查看 20 times out of 20", Program::main,
     repeat(20, {step("F10", {"查看", "数据概览"}), step("Down", {"打开病例数据目录"}), step("Escape", {"查看"}),
                 step("Escape", {"患者手机号"})})},
    // The bar holds the keyboard: Right and Left speak the next menu's name
    // and its first item, never the control that had the keyboard, which Esc
    // gives back. 关于 (its Alt+a opens 增加病例记录) is reached this way.
    {"F10 then Right and Left speak each menu and its first item, Esc twice the search box", Program::main,
     {kMainOpens, step("F10", {"查看(k)", "数据概览"}), {q("Right"), words({"选项(p)", "诊所信息设置"}), words({"患者手机号"})},
      {q("Right"), words({"关于(a)", "检查更新"}), words({"患者手机号"})},
      {q("Left"), words({"选项(p)", "诊所信息设置"}), words({"患者手机号"})}, step("Escape", {"选项(p)"}),
      step("Escape", {"患者手机号"})}},
    {"F10 from the patient list: Right speaks the menu, not the row; Esc twice the row", Program::main,
     {kMainOpens, kToPatient, step("F10", {"查看(k)", "数据概览"}),
      {q("Right"), words({"选项(p)", "诊所信息设置"}), words({"张三"})}, step("Escape", {"选项(p)"}),
      step("Escape", {"患者", "张三"})}},

    // An item that opens a submenu says so ("已收起", collapsed), also when
    // Left brings the keyboard back to it from the submenu.
    {"选项's submenu item says it is collapsed, before and after its submenu", Program::main,
     {kMainOpens, step("Alt+p", {"选项", "诊所信息设置"}), step("Up", {"患者查询模糊搜索", "已收起"}),
      step("Right", {"姓名或手机号模糊搜索"}), step("Left", {"患者查询模糊搜索", "已收起"}), step("Escape", {"选项"}),
      step("Escape", {"患者手机号"})}},

    // ---- the updater's window, over the main window ----
    {"Vantrel shows a newer version", Program::main, {kMainOpens, step("", {"升级提示", "升级日志", "检查到新版本"})}, nullptr, true},

    // ---- hiding and showing, and the focus after a case window ----
    {"hiding speaks nothing of the hidden windows, showing speaks the window and its focus", Program::main,
     {kMainOpensWhole, {q("Ctrl+Shift+comma"), {}, words({"mervo病例管理系统", "患者手机号"})},
      step("Ctrl+Shift+comma", {"mervo病例管理系统", "患者手机号"})}},
    {"hiding with 新建病例 open speaks nothing of it nor of the main window; showing speaks it again", Program::main,
     {kMainOpens, step("Alt+q", {"新建病例", "姓名"}),
      {q("Ctrl+Shift+comma"), {}, words({"新建病例", "姓名", "mervo病例管理系统", "患者手机号", "新建病例(q)"})},
      step("Ctrl+Shift+comma", {"新建病例", "姓名"})}},
    // A message box comes back with its title, its text and its button, as it opened.
    {"showing with the hot key brings an 信息 box back with its title and text", Program::main,
     {kMainOpens, kNotFound, {q("Ctrl+Shift+comma"), {}, words({"未找到患者！", "患者手机号"})},
      step("Ctrl+Shift+comma", {"信息", "未找到患者！", "确定"}), step("Return", {"患者手机号"})}},
    // The hot key acts once its keys are up: Orca, which looks up the active
    // window on every key, took the box for active already when it heard Ctrl
    // and Shift come up after the box's return, and then said only its button.
    {"showing with the hot key brings an 错误 box over 新建病例 back with its title and text, 5 times out of 5",
     Program::main,
     repeat(5, {{q("Ctrl+Shift+comma"), {}, words({"患者姓名或手机号不可为空", "姓名"})},
                step("Ctrl+Shift+comma", {"错误", "患者姓名或手机号不可为空", "确定"})},
            {kMainOpens, step("Alt+q", {"新建病例", "姓名"}), step("Shift+Tab Shift+Tab", {"确定添加"}),
             step("space", {"错误", "患者姓名或手机号不可为空", "确定"})})},
    // Minimised or maximised by the window manager, the main window comes
    // back normal with the hot key, and the window and its focus are said
    // each time (minimising tells the screen reader of no deactivation, so
    // it said nothing).
    {"the hot key brings a minimised main window back with the window and its focus, 5 times out of 5", Program::main,
     repeat(5, {{q("wm:minimise"), {}, words({"患者手机号"})},
                step("Ctrl+Shift+comma", {"mervo病例管理系统", "患者手机号"})},
            {kMainOpensWhole})},
    {"the hot key brings a maximised main window back to normal with the window and its focus, 3 times out of 3",
     Program::main,
     repeat(3, {{q("wm:maximise"), {}, words({"患者手机号"})},
                step("Ctrl+Shift+comma", {"mervo病例管理系统", "患者手机号"})},
            {kMainOpensWhole})},
    // The tray icon: each left click that shows speaks the window and its
    // focus (a screen reader that has not yet seen the click used to keep
    // the hidden window as its active one and say nothing); the right click
    // opens the menu at its first item.
    {"a left click on the tray icon shows the main window and its focus, 5 times out of 5", Program::main,
     repeat(5, {{q("tray:left"), {}, words({"患者手机号"})}, step("tray:left", {"mervo病例管理系统", "患者手机号"})}),
     nullptr, false, true},
    {"a left click on the tray icon shows an 信息 box with its title and text, 5 times out of 5", Program::main,
     repeat(5, {kNotFound, {q("tray:left"), {}, words({"未找到患者！", "患者手机号"})},
                step("tray:left", {"信息", "未找到患者！", "确定"}), step("Return", {"患者手机号"})}),
     nullptr, false, true},
    {"a right click on the tray icon opens its menu at 新建病例, Escape gives speech back to the search box", Program::main,
     repeat(3, {step("tray:right", {"新建病例"}), step("Escape", {"患者手机号"})}), nullptr, false, true},
    {"closing 新建病例 opened with Alt+q gives speech back to the search box", Program::main,
     {kMainOpens, step("Alt+q", {"新建病例", "姓名"}), step("Alt+F4", {"mervo病例管理系统", "患者手机号"})}},
    {"closing 增加病例记录 opened with Alt+a gives speech back to the patient's row", Program::main,
     {kMainOpens, kToPatient, step("Alt+a", {"提示", "是否导入该患者最后一条病例"}),
      step("Return", {"病例记录增加", "诊疗号"}), step("Alt+F4", {"患者", "张三"})}},
    // ---- adding a physician (last: it writes the physician file) ----
    // After a physician is added the keyboard is back in 姓名, empty, for the
    // next one: that is what is heard, not the row of the list (listed again,
    // its row kept), which does not have the keyboard.
    {"医师管理 after 添加医师 speaks 姓名, not a row of the list", Program::main,
     repeat(2, {step("type:wangwu Tab Down", {"女"}), step("Tab type:13900000003 Tab Tab Tab Tab", {"添加医师"}),
                step("Return", {"恭喜", "医师添加成功"}), {q("Return"), words({"姓名"}), words({"wangwu", "李医生", "医师信息"})}},
            {kMainOpens, step("F10 Right Down Down Down Return", {"医师管理", "姓名"}),
             step("Tab Tab Tab Tab Tab Tab Tab", {"医师信息", "李医生"}),
             step("Shift+Tab Shift+Tab Shift+Tab Shift+Tab Shift+Tab Shift+Tab Shift+Tab", {"姓名"})})},
};

const QString kMainTitle = QStringLiteral("mervo病例管理系统");

class SpeechTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing_support::app();
        session_ = new orcatest::OrcaSession;
        why_not_ = session_->start();
        if (why_not_.isEmpty()) why_not_ = make_program_folder();
    }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
        delete folder_;
        folder_ = nullptr;
    }

    // The three programs, the report library and the data the rows read: a
    // physician, a patient with one case record, phrases of 主诉, the clinic's name.
    static QString make_program_folder() {
        folder_ = new QTemporaryDir;
        const QString root = folder_->path();
        const QString app = QStringLiteral(MERVO_APP_DIR);
        if (!testing_support::place_program(app + QLatin1Char('/') + kMainTitle, root + QLatin1Char('/') + kMainTitle) ||
            !testing_support::place_program(app + QStringLiteral("/Ombrel"), root + QStringLiteral("/Ombrel")) ||
            !testing_support::place_companions(root) || !QFile::remove(root + QStringLiteral("/libPalvex.so")) ||
            !QFile::copy(app + QStringLiteral("/libPalvex.so"), root + QStringLiteral("/libPalvex.so")))
            return QStringLiteral("cannot place the programs");
        QDirIterator resources(app + QStringLiteral("/资源数据"), QDir::Files, QDirIterator::Subdirectories);
        while (resources.hasNext()) {
            const QString from = resources.next();
            const QString to = root + from.mid(app.size());
            QDir().mkpath(QFileInfo(to).path());
            QFile::copy(from, to);
        }
        const std::string folder = root.toStdString();
        const std::string cases = folder + "/病例数据/", phrases = folder + "/快捷短语/";
        QDir(root).mkpath(QStringLiteral("病例数据"));
        QDir(root).mkpath(QStringLiteral("快捷短语"));
        testing_support::ScriptedServices quiet;  // a failure shows no box
        testing_support::copy_empty_databases(cases, phrases);
        records::open_all_databases(cases, phrases);
        const std::string key = "2026-3-6-9-30-012345";
        auto* patients = engine::databases().get(records::patients_alias);
        auto* case_records = engine::databases().get(records::cases_alias);
        auto* physicians = engine::databases().get(records::physicians_alias);
        auto* complaints = engine::databases().get(records::phrase_alias(1));
        const bool added =
            patients && case_records && physicians && complaints &&
            patients->add_record({std::string("张三"), 0, 40, std::string("汉族"), 1, std::string("13800000001"),
                                  std::string("110101198601011234"), std::string("北京市"), std::string("教师"), key,
                                  std::string("感冒")}) &&
            case_records->add_record({std::string("Z1"), std::string("头痛"), std::string("三天"),
                                      std::string("体温正常"), std::string("无"), std::string("感冒"),
                                      std::string("休息"), std::string("感冒药"), std::string(), std::string(),
                                      std::string("李医生"), common::DateTime::from_parts(2026, 3, 6, 9, 30, 0), key,
                                      40}) &&
            physicians->add_record({std::string("李医生"), 0, std::string("13900000002"), std::string("01"),
                                    std::string(), std::string("针灸")}) &&
            complaints->add_records({{1, 0, std::string("头痛三天")}, {2, 1, std::string("颈部酸痛")}});
        engine::databases().close_all();
        if (!added) return QStringLiteral("cannot write the records");
        const std::string settings = records::write_default_print_settings(folder + "/资源数据/");
        if (!engine::write_setting(settings, "诊所机构信息", "诊所名称", "光明诊所"))
            return QStringLiteral("cannot write the settings");
        return {};
    }

    // Starts the row's program; false when it did not start.
    bool start(const Row& row) {
        const QString name = row.program == Program::main ? kMainTitle : QStringLiteral("Ombrel");
        QProcessEnvironment env = session_->program_environment();
        // The updater the main program starts: one that ends at once, or the
        // real one with a newer version published on a server of the test's.
        const QString updater = folder_->filePath(QStringLiteral("Vantrel"));
        QFile::remove(updater);
        if (row.newer_version) {
            server_.set("/mervo_zedozo/update.ini", common::utf8_to_gbk("[升级信息]\r\n升级版本=7\r\n"));
            env.insert(QStringLiteral("MERVO_UPDATE_HOST"), QString::fromStdString(server_.root()));
            if (!testing_support::place_program(QStringLiteral(MERVO_APP_DIR "/Vantrel"), updater)) return false;
        } else {
            QFile quiet(updater);
            if (!quiet.open(QIODevice::WriteOnly) || quiet.write("#!/bin/sh\nexit 0\n") < 0 ||
                !quiet.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
                return false;
        }
        if (row.tray) {
            if (!session_->desktop.start_tray().isEmpty()) return false;
        } else {
            session_->desktop.stop_tray();
        }
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setWorkingDirectory(QDir::tempPath());
        process_.start(folder_->filePath(name), {});
        return process_.waitForStarted(kHearMs);
    }

    // Ends the row's program and what it started from the program folder (the updater).
    void stop() {
        testing_support::end_process(process_);
        process_.readAll();
        const QString folder = QDir(folder_->path()).canonicalPath() + QLatin1Char('/');
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            if (pid.toLongLong() <= 1) continue;
            const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/") + pid + QStringLiteral("/exe"));
            if (exe.startsWith(folder)) ::kill(static_cast<pid_t>(pid.toLongLong()), SIGTERM);
        }
    }

    // Runs the steps of a row; adds a failure at the first step that is not heard.
    void run(const Row& row) {
        const bool verbose = qEnvironmentVariableIntValue("MERVO_ORCA_VERBOSE") != 0;
        QElapsedTimer timer;
        timer.start();
        const qint64 opened = session_->mark();
        ASSERT_TRUE(start(row)) << row.what;
        int number = 0;
        for (const Step& s : row.steps) {
            ++number;
            // A step that listens for what must not be said starts when Orca
            // has finished what the steps before caused, so that late speech of
            // theirs is not taken for this step's.
            if (!s.not_heard.isEmpty()) session_->wait_until_quiet(kSettleMs, kHearMs);
            const qint64 mark = number == 1 ? opened : session_->mark();
            if (!s.keys.isEmpty()) {
                ASSERT_TRUE(session_->desktop.press(s.keys)) << "unknown key in " << s.keys.toStdString();
            }
            const bool heard = session_->wait_to_hear(mark, s.heard, kHearMs);
            if (!s.not_heard.isEmpty()) QThread::msleep(kQuietMs);
            const QStringList said = session_->heard_since(mark);
            if (verbose)
                std::printf("[%s] step %d (%s): %s\n", row.what, number, qPrintable(s.keys),
                            qPrintable(said.join(QStringLiteral(" | "))));
            const QString all = said.join(QLatin1Char('\n'));
            QStringList wrongly;
            for (const QString& fragment : s.not_heard)
                if (all.contains(fragment)) wrongly << fragment;
            if (!heard || !wrongly.isEmpty()) {
                ADD_FAILURE() << row.what << ", step " << number << " (keys \"" << s.keys.toStdString()
                              << "\"): expected to hear [" << s.heard.join(QStringLiteral(", ")).toStdString()
                              << "]" << (wrongly.isEmpty() ? "" : ", and not [")
                              << wrongly.join(QStringLiteral(", ")).toStdString() << (wrongly.isEmpty() ? "" : "]")
                              << ", Orca said: [" << said.join(QStringLiteral(" | ")).toStdString() << "]";
                break;
            }
        }
        stop();
        if (verbose) std::printf("[%s] %lld ms\n", row.what, static_cast<long long>(timer.elapsed()));
    }

    static orcatest::OrcaSession* session_;
    static QTemporaryDir* folder_;
    static QString why_not_;
    QProcess process_;
    testing_support::HttpServer server_;
};

orcatest::OrcaSession* SpeechTable::session_ = nullptr;
QTemporaryDir* SpeechTable::folder_ = nullptr;
QString SpeechTable::why_not_;

TEST_F(SpeechTable, EveryRowIsHeard) {
    ASSERT_TRUE(why_not_.isEmpty()) << why_not_.toStdString();
    const QString only = qEnvironmentVariable("MERVO_ORCA_ROW");  // run the rows whose text contains this
    for (const Row& row : kRows) {
        if (row.disabled != nullptr) continue;
        if (!only.isEmpty() && !QString::fromUtf8(row.what).contains(only)) continue;
        SCOPED_TRACE(row.what);
        run(row);
    }
}

}  // namespace
