// 窗口_新建病例: filling, the two roads of a save, the failure endings, the
// keys, the splitter and the hook of the main window.
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QRegularExpression>
#include <functional>
#include <memory>

#include "main/cases/case_common.h"
#include "main/cases/new_case_window.h"
#include "main/shell/main_window.h"
#include "tests/new_case/new_case_fixture.h"
#include "tests/support/item_views.h"
#include "tests/support/message_box.h"

using testing_support::IsBox;

namespace {

using common::DateTime;
using newcasetest::CaseDataTest;
using newcasetest::Patient;
using engine::Value;
using testing_support::EndedAtOnce;

// The success sound as a path under the resource folder; sound() prepends
// frame::app().resource_folder, and every check on services.sounds compares against that full
// path.
const QString kAddedSound = QStringLiteral("音效/添加成功.WAV");

class NewCaseTest : public CaseDataTest {
protected:
    // Runs init_new_case_window at once instead of waiting for the window's 300 ms start-up timer.
    // The age list, clock fields and physician list are then filled before a test touches them,
    // and the run also stops that timer.
    std::unique_ptr<cases::NewCaseWindow> open_window() {
        auto window = std::make_unique<cases::NewCaseWindow>();
        window->show();
        window->init_new_case_window();
        return window;
    }

    // Fills the particulars and the case texts; the case texts carry their
    // field's name so that each lands where it belongs.
    static void fill(cases::NewCaseWindow& w, const QString& name, const QString& phone, const QString& id = {}) {
        w.编辑框_姓名->setText(name);
        w.编辑框_手机号->setText(phone);
        cases::set_box_text(w.编辑框_身份证号, id);
    }
    // Each text is distinct and, in the same order, matches the first ten values expected_case
    // returns, so a text stored under the wrong field shows up as a mismatch.
    static void fill_case_texts(cases::NewCaseWindow& w) {
        cases::set_box_text(w.编辑框_诊疗号, QStringLiteral("Z-001"));
        cases::set_box_text(w.编辑框_主诉, QStringLiteral("头痛三天"));
        // The CR LF pair checks that a multi-line text is stored with its line breaks as typed.
        cases::set_box_text(w.编辑框_现病史, QStringLiteral("现病史文本\r\n第二行"));
        cases::set_box_text(w.编辑框_体格检查, QStringLiteral("体温37.5"));
        cases::set_box_text(w.编辑框_既往史, QStringLiteral("无"));
        cases::set_box_text(w.编辑框_诊断, QStringLiteral("上呼吸道感染"));
        cases::set_box_text(w.编辑框_治疗原则, QStringLiteral("对症"));
        cases::set_box_text(w.编辑框_处方, QStringLiteral("布洛芬"));
        cases::set_box_text(w.编辑框_医生批注, QStringLiteral("复诊"));
        cases::set_box_text(w.编辑框_备注, QStringLiteral("备注文本"));
    }
    // The case record as the case database should hold it: the ten texts of fill_case_texts, then
    // the physician, the visit time, the patient key and the age. The age is cast to int32_t so
    // the Value holds the same alternative as the one read back.
    std::vector<Value> expected_case(const std::string& key, const DateTime& visit, const std::string& physician,
                                     int age) {
        return {std::string("Z-001"), std::string("头痛三天"), std::string("现病史文本\r\n第二行"),
                std::string("体温37.5"), std::string("无"), std::string("上呼吸道感染"), std::string("对症"),
                std::string("布洛芬"), std::string("复诊"), std::string("备注文本"), physician, visit, key,
                static_cast<int32_t>(age)};
    }
    QString sound() const { return QString::fromStdString(frame::app().resource_folder) + kAddedSound; }
    void expect_failed_save(const std::function<void()>& break_it, const char* message, bool ends);
};

TEST_F(NewCaseTest, OpensFromTheDesignAndTheTimerFillsItOnce) {
    add_physician("李医生");
    add_physician("王医生");
    // The clock is set before construction because init reads it for the hour, minute and
    // visit-date fields.
    services.clock = DateTime::from_parts(2026, 3, 6, 14, 7, 0);
    // Constructed without init: the age list holds one item and the start-up timer is running.
    cases::NewCaseWindow w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("新建病例"));
    EXPECT_EQ(w.组合框_性别->currentText(), QStringLiteral("男"));
    EXPECT_EQ(w.组合框_婚姻状况->currentText(), QStringLiteral("未婚"));
    EXPECT_EQ(w.组合框_婚姻状况->count(), 5);
    EXPECT_EQ(w.组合框_民族->currentText(), QStringLiteral("汉族"));
    EXPECT_TRUE(w.组合框_民族->isEditable());
    EXPECT_EQ(w.组合框_民族->count(), 56);
    EXPECT_EQ(w.组合框_民族->itemText(55), QStringLiteral("珞巴族"));
    EXPECT_EQ(w.组合框_年龄->count(), 1);
    EXPECT_TRUE(w.时钟_载入窗口组件初始化->isActive());
    EXPECT_EQ(w.时钟_载入窗口组件初始化->interval(), 300);

    w.init_new_case_window();
    EXPECT_FALSE(w.时钟_载入窗口组件初始化->isActive());
    // 151 items, for ages 0 to 150; item 150 reads "150", so an index equals its age.
    ASSERT_EQ(w.组合框_年龄->count(), 151);
    EXPECT_EQ(w.组合框_年龄->itemText(150), QStringLiteral("150"));
    // The default selection is age 30, which the Yes-road test later finds stored in the case when
    // no age is chosen.
    EXPECT_EQ(w.组合框_年龄->currentIndex(), 30);
    // 14:07 gives "14" and "7": the minute has no leading zero, just as the date below has no
    // zero-padded month.
    EXPECT_EQ(w.组合框_小时->currentText(), QStringLiteral("14"));
    EXPECT_EQ(w.组合框_分钟->currentText(), QStringLiteral("7"));
    EXPECT_EQ(w.编辑框_就诊日期->text(), QStringLiteral("2026年3月6日"));
    EXPECT_EQ(w.组合框_诊疗医师->count(), 2);
    // The first physician in record order is selected.
    EXPECT_EQ(w.组合框_诊疗医师->currentText(), QStringLiteral("李医生"));
    EXPECT_EQ(w.编辑框_主诉->document()->defaultFont().pointSize(), 21);
    EXPECT_EQ(w.编辑框_就诊日期->font().pointSize(), 21);

    w.init_new_case_window();  // a second run changes nothing
    EXPECT_EQ(w.组合框_年龄->count(), 151);
    EXPECT_EQ(w.组合框_诊疗医师->count(), 2);
}

TEST_F(NewCaseTest, WithoutThePhysicianDatabaseFillingEndsTheProgram) {
    // 数据3 is the physician database that init reads; without it the scripted services end the
    // program by throwing EndedAtOnce.
    engine::databases().close("数据3");
    cases::NewCaseWindow w;
    EXPECT_THROW(w.init_new_case_window(), EndedAtOnce);
    EXPECT_EQ(services.box_texts(), QStringList{QStringLiteral("置当前库：数据3错误。")});
    EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("错误"), services::MsgIcon::Error));
}

TEST_F(NewCaseTest, NameAndMobileNumberAreRequired) {
    // Empty name, empty phone, and both empty; each row must give the same single message.
    const char* table[][2] = {{"", "13800000000"}, {"张三", ""}, {"", ""}};
    for (const auto& row : table) {
        auto w = open_window();
        fill(*w, QString::fromUtf8(row[0]), QString::fromUtf8(row[1]));
        // Clears any boxes shown while the window opened, so only the save's message is counted.
        services.boxes.clear();
        w->save_new_case();
        ASSERT_EQ(services.boxes.size(), 1u);
        EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("患者姓名或手机号不可为空，请输入。"), QStringLiteral("错误"), services::MsgIcon::Information));
        // Focus goes to the name box even when only the phone is missing.
        EXPECT_EQ(w->focusWidget(), w->编辑框_姓名);
        EXPECT_TRUE(w->isVisible());
    }
    EXPECT_EQ(patients()->record_count().value(), 0);
    EXPECT_EQ(cases()->record_count().value(), 0);
    EXPECT_TRUE(services.sounds.isEmpty());
}

TEST_F(NewCaseTest, ANewPatientIsWrittenFieldByFieldWithHisFirstCase) {
    add_physician("李医生");
    add_physician("王医生");
    // A live main window, so the refresh of its patient list after the save can be checked.
    shell::MainWindow main_window;
    services.clock = DateTime::from_parts(2026, 3, 6, 9, 30, 0);
    auto w = open_window();
    fill(*w, QStringLiteral("张三"), QStringLiteral("13800138000"), QStringLiteral("110101199001011234"));
    w->组合框_性别->setCurrentIndex(1);
    w->组合框_年龄->setCurrentIndex(36);
    w->组合框_民族->setEditText(QStringLiteral("回族"));
    w->组合框_婚姻状况->setCurrentIndex(2);
    cases::set_box_text(w->编辑框_家庭住址, QStringLiteral("北京市海淀区"));
    cases::set_box_text(w->编辑框_职业, QStringLiteral("工程师"));
    fill_case_texts(*w);
    w->组合框_诊疗医师->setCurrentIndex(1);
    // Index 8 and index 5 give the visit time 08:05 expected below, so the stored time comes from
    // these combos and the date box, not from the clock.
    w->组合框_小时->setCurrentIndex(8);
    w->组合框_分钟->setCurrentIndex(5);
    // The clock moves to 9:31:02 before the save, so the key is taken from the save time, not the
    // opening time.
    services.clock = DateTime::from_parts(2026, 3, 6, 9, 31, 2);
    // Seeds the random tail of the key; the pattern below allows it four or five digits.
    services.seed_random(77);

    w->save_new_case();

    ASSERT_EQ(patients()->record_count().value(), 1);
    const std::vector<Value> patient = record(patients(), 1);
    const std::string key = std::get<std::string>(patient[9]);
    // The time parts have no zero padding (9:31:02 gives "9-31-2") and are followed by the random
    // digits.
    EXPECT_TRUE(QString::fromStdString(key).contains(QRegularExpression(QStringLiteral("^2026-3-6-9-31-2[0-9]{4,5}$"))))
        << key;
    // Patient field order: name, sex, age, nation, marital, phone, id number, address, occupation,
    // key, diagnosis. The diagnosis is copied from the case's 诊断 box.
    const std::vector<Value> expected_patient = {std::string("张三"),       1, 36, std::string("回族"), 2,
                                                 std::string("13800138000"), std::string("110101199001011234"),
                                                 std::string("北京市海淀区"), std::string("工程师"), key,
                                                 std::string("上呼吸道感染")};
    EXPECT_EQ(patient, expected_patient);
    ASSERT_EQ(cases()->record_count().value(), 1);
    // Index 1 of the physician list is 王医生, and the age 36 chosen for the patient is copied into
    // the case as well.
    EXPECT_EQ(record(cases(), 1), expected_case(key, DateTime::from_parts(2026, 3, 6, 8, 5, 0), "王医生", 36));

    EXPECT_EQ(services.sounds, QStringList{sound()});
    EXPECT_EQ(services.box_texts(), QStringList{QStringLiteral("患者病例添加成功！")});
    EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("恭喜"), services::MsgIcon::Information));
    EXPECT_FALSE(w->isVisible());
    // The main window's list shows the new patient.
    ASSERT_EQ(testing_support::row_count(main_window.列表框_患者信息), 1);
    EXPECT_EQ(testing_support::cell(main_window.列表框_患者信息, 0, 3), QString::fromStdString(key));
}

// No physician is on file, so the physician list is empty and the case is saved with an empty
// name.
TEST_F(NewCaseTest, WithoutAPhysicianTheCaseIsSavedWithAnEmptyOneAndAClearedAgeAsZero) {
    services.clock = DateTime::from_parts(2026, 3, 6, 9, 30, 0);
    auto w = open_window();
    EXPECT_EQ(w->组合框_诊疗医师->count(), 0);
    fill(*w, QStringLiteral("李四"), QStringLiteral("139"), QStringLiteral("110101202701011234"));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    // The birth year 2027 lies after the clock's 2026, so no age can be derived and the age
    // selection is cleared to -1.
    QApplication::sendEvent(w->编辑框_身份证号, &out);  // born next year: no age selected
    EXPECT_EQ(w->组合框_年龄->currentIndex(), -1);
    w->save_new_case();
    ASSERT_EQ(cases()->record_count().value(), 1);
    cases()->go_to(1);
    EXPECT_EQ(cases()->read_text(records::case_record::诊疗医师).value(), "");
    // A cleared age is written as 0 in both the case and the patient record.
    EXPECT_EQ(cases()->read_integer(records::case_record::年龄).value(), 0);
    patients()->go_to(1);
    EXPECT_EQ(patients()->read_integer(records::patient::年龄).value(), 0);
}

TEST_F(NewCaseTest, LeavingTheIdCardBoxSetsTheAge) {
    services.clock = DateTime::from_parts(2026, 3, 6, 9, 30, 0);
    auto w = open_window();
    // Born 1990-01-01; on 2026-03-06 the age is 36.
    cases::set_box_text(w->编辑框_身份证号, QStringLiteral("110101199001011234"));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w->编辑框_身份证号, &out);
    EXPECT_EQ(w->组合框_年龄->currentText(), QStringLiteral("36"));
    EXPECT_TRUE(services.boxes.empty());
}

TEST_F(NewCaseTest, LeavingAWrongVisitDateResetsIt) {
    services.clock = DateTime::from_parts(2026, 3, 6, 9, 30, 0);
    auto w = open_window();
    // Full-width digits are not accepted as a date.
    cases::set_box_text(w->编辑框_就诊日期, QStringLiteral("２０２６年３月６日"));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w->编辑框_就诊日期, &out);
    EXPECT_EQ(services.box_texts(), QStringList{QStringLiteral("您的日期输入有误，日期编辑框已回到当日。")});
    // The box goes back to the clock's date, and focus is returned to it.
    EXPECT_EQ(w->编辑框_就诊日期->text(), QStringLiteral("2026年3月6日"));
    EXPECT_EQ(w->focusWidget(), w->编辑框_就诊日期);
}

// Which patients on file lead to the question.
TEST_F(NewCaseTest, ThePatientOnFileIsFoundByNameWithMobileOrIdCardNumber) {
    struct Case {
        Patient on_file;
        const char* name;
        const char* phone;
        const char* id;
        bool asked;
    };
    // The question is asked only on an exact name match together with the same phone or the same
    // id number. Two empty id numbers count as the same, so the third row is asked and the fourth
    // is not. In the last row a trailing space breaks the name match.
    const Case table[] = {
        {{"张三", "13800000001", "K1", "110101199001011234"}, "张三", "13800000001", "", true},
        {{"张三", "13800000001", "K1", "110101199001011234"}, "张三", "13900000000", "110101199001011234", true},
        {{"张三", "13800000001", "K1", ""}, "张三", "13900000000", "", true},
        {{"张三", "13800000001", "K1", "110101199001011234"}, "张三", "13900000000", "", false},
        {{"李四", "13800000001", "K1", ""}, "张三", "13800000001", "", false},
        {{"张三 ", "13800000001", "K1", ""}, "张三", "13800000001", "x", false},  // exact compare
    };
    for (const auto& c : table) {
        // Clears the table so the row's patient is the only one on file.
        ASSERT_TRUE(patients()->remove_all());
        add_patient(c.on_file);
        engine::Database& db = *patients();
        // On a match the database is left on the matching record, which is why its key can be read
        // straight after.
        EXPECT_EQ(cases::find_patient_on_file(db, c.name, c.phone, c.id).value(), c.asked) << c.name << c.phone << c.id;
        if (c.asked) {
            EXPECT_EQ(db.read_text(records::patient::病例号).value(), "K1");
        }
    }
}

TEST_F(NewCaseTest, YesAddsOnlyACaseCarryingTheKeyOfThePatientOnFile) {
    add_physician("李医生");
    // Backup on, with mode "2"; the counting archive step shows whether this road backs up at all.
    set_backup("真", "2");
    int backups = 0;
    shell::set_backup_archive_step([&] {
        ++backups;
        return true;
    });
    add_patient({"王五", "13700000000", "KEY-W"});
    // Two patients match the name and phone; the first in record order, KEY-Z, must receive the
    // case.
    add_patient({"张三", "13800000000", "KEY-Z", "", 0, 40});
    add_patient({"张三", "13800000000", "KEY-Z2"});
    // A snapshot of the matched patient, to show that the Yes road leaves that record unchanged.
    const std::vector<Value> before = record(patients(), 2);
    services.clock = DateTime::from_parts(2026, 3, 6, 9, 30, 0);
    auto w = open_window();
    fill(*w, QStringLiteral("张三"), QStringLiteral("13800000000"));
    fill_case_texts(*w);
    // The scripted answer to the "already on file" question.
    services.answers = {services::MsgAnswer::Yes};

    w->save_new_case();

    ASSERT_EQ(services.boxes.size(), 2u);
    EXPECT_EQ(services.boxes[0].text, QStringLiteral("该患者已存在。\r\n点击 “是” 将病例内容增加至原有患者。\r\n点击 “否” "
                                                     "新建患者并添加病例到新患者。"));
    EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("提示"), services::MsgIcon::Question));
    EXPECT_EQ(services.boxes[0].buttons, services::MsgButtons::YesNo);
    EXPECT_EQ(services.boxes[1].text, QStringLiteral("患者 张三 病例增加成功！"));
    EXPECT_EQ(services.boxes[1].title, QStringLiteral("恭喜"));
    EXPECT_EQ(services.sounds, QStringList{sound()});
    EXPECT_EQ(patients()->record_count().value(), 3);
    EXPECT_EQ(record(patients(), 2), before);
    ASSERT_EQ(cases()->record_count().value(), 1);
    // The case carries KEY-Z and the opening time, because the hour and minute were left as set.
    // It also takes the window's default first physician and age 30, not the age 40 on file.
    EXPECT_EQ(record(cases(), 1), expected_case("KEY-Z", DateTime::from_parts(2026, 3, 6, 9, 30, 0), "李医生", 30));
    EXPECT_EQ(backups, 0);  // no backup on this road
    EXPECT_FALSE(w->isVisible());
}

TEST_F(NewCaseTest, NoMakesASecondPatientWithANewKeyAndBacksUp) {
    // With the same backup settings as the Yes road, the No road runs the archive step once.
    set_backup("真", "2");
    int backups = 0;
    shell::set_backup_archive_step([&] {
        ++backups;
        return true;
    });
    add_patient({"张三", "13800000000", "KEY-Z"});
    auto w = open_window();
    fill(*w, QStringLiteral("张三"), QStringLiteral("13800000000"));
    services.answers = {services::MsgAnswer::No};
    w->save_new_case();
    ASSERT_EQ(patients()->record_count().value(), 2);
    patients()->go_to(2);
    const std::string key = patients()->read_text(records::patient::病例号).value();
    // A new key, so the second patient does not share the first one's cases.
    EXPECT_NE(key, "KEY-Z");
    ASSERT_EQ(cases()->record_count().value(), 1);
    cases()->go_to(1);
    EXPECT_EQ(cases()->read_text(records::case_record::病例号).value(), key);
    EXPECT_EQ(services.box_texts().last(), QStringLiteral("患者病例添加成功！"));
    EXPECT_EQ(backups, 1);
}

TEST_F(NewCaseTest, TwoSavesWithinOneSecondMakeKeysThatDifferInTheTailOnly) {
    // Both saves read the same clock second, so only the random tail can keep the keys apart.
    services.clock = DateTime::from_parts(2026, 3, 6, 9, 5, 7);
    for (const char* phone : {"1", "2"}) {
        auto w = open_window();
        fill(*w, QStringLiteral("赵六"), QString::fromUtf8(phone));
        services.answers = {services::MsgAnswer::No};  // the second save finds the first: a new patient all the same
        w->save_new_case();
    }
    ASSERT_EQ(patients()->record_count().value(), 2);
    patients()->go_to(1);
    const std::string first = patients()->read_text(records::patient::病例号).value();
    patients()->go_to(2);
    const std::string second = patients()->read_text(records::patient::病例号).value();
    EXPECT_NE(first, second);
    // Fourteen characters cover "2026-3-6-9-5-7", the time part of both keys.
    EXPECT_EQ(first.substr(0, 14), "2026-3-6-9-5-7");
    EXPECT_EQ(second.substr(0, 14), "2026-3-6-9-5-7");
}

TEST_F(NewCaseTest, AFailedBackupAfterANewPatientEndsTheProgramAfterTheSuccessNotice) {
    set_backup("真", "2");
    // An archive step that fails after the records are written.
    shell::set_backup_archive_step([] { return false; });
    auto w = open_window();
    fill(*w, QStringLiteral("张三"), QStringLiteral("138"));
    EXPECT_THROW(w->save_new_case(), EndedAtOnce);
    // The success notice comes first, then the backup error, and then the program ends; both
    // records stay stored.
    EXPECT_EQ(services.box_texts(),
              (QStringList{QStringLiteral("患者病例添加成功！"),
                           QStringLiteral("自动备份数据失败，请检查设置的自动备份目录是否存在，或重新设置备份目录。")}));
    EXPECT_THAT(services.boxes[1], IsBox(::testing::_, QStringLiteral("错误"), services::MsgIcon::Error));
    EXPECT_EQ(patients()->record_count().value(), 1);
    EXPECT_EQ(cases()->record_count().value(), 1);
}

// A failed write of the new-patient road stores nothing (a patient added
// before the failure is taken back) and keeps the window open with what was
// typed; a database that is not open at all ends the program with its message.
void NewCaseTest::expect_failed_save(const std::function<void()>& break_it, const char* message, bool ends) {
    // Another patient is on file under a different name, so the save takes the new-patient road
    // without a question. The later checks also use this record to show that only it remains.
    add_patient({"王五", "13700000000", "KEY-W"});
    auto w = open_window();
    fill(*w, QStringLiteral("张三"), QStringLiteral("138"));
    fill_case_texts(*w);
    // Broken after the window opened, so init still finds every database it needs.
    break_it();
    services.boxes.clear();
    if (ends) {
        EXPECT_THROW(w->save_new_case(), EndedAtOnce);
    } else {
        w->save_new_case();
        EXPECT_FALSE(services.ended);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->编辑框_姓名->text(), QStringLiteral("张三"));
        EXPECT_EQ(w->编辑框_手机号->text(), QStringLiteral("138"));
        EXPECT_EQ(cases::box_text(w->编辑框_主诉), QStringLiteral("头痛三天"));
    }
    ASSERT_EQ(services.boxes.size(), 1u);
    // A message that ends the program is compared whole; the others only by their start, since
    // more text may follow it.
    if (ends)
        EXPECT_EQ(services.boxes[0].text, QString::fromUtf8(message));
    else
        EXPECT_TRUE(services.boxes[0].text.startsWith(QString::fromUtf8(message))) << services.boxes[0].text.toStdString();
    EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("错误"), services::MsgIcon::Error));
    // No success sound is played on any failure.
    EXPECT_TRUE(services.sounds.isEmpty());
}

TEST_F(NewCaseTest, AFailedPatientAddStoresNothingAndKeepsTheWindowAsTyped) {
    // 数据1 takes a phrase layout, so adding the patient fails; no case is written either.
    expect_failed_save([this] { replace_by_wrong_layout("数据1"); }, "个人信息数据库添加失败。", false);
    EXPECT_EQ(cases()->record_count().value(), 0);
}

TEST_F(NewCaseTest, WithoutTheCaseDatabaseTheNewPatientIsTakenBackAndTheProgramEnds) {
    // With 数据2 closed the new patient is taken back and the program ends. Only KEY-W remains,
    // undeleted.
    expect_failed_save([] { engine::databases().close("数据2"); }, "置当前库：数据2错误。", true);
    ASSERT_EQ(patients()->record_count().value(), 1);
    patients()->go_to(1);
    EXPECT_FALSE(patients()->is_deleted().value());
    EXPECT_EQ(patients()->read_text(records::patient::病例号).value(), "KEY-W");
}

TEST_F(NewCaseTest, AFailedCaseAddTakesTheNewPatientBackAndKeepsTheWindowAsTyped) {
    // The patient add succeeds but the case add fails, so the new patient is taken back and the
    // window keeps the typed text.
    expect_failed_save([this] { replace_by_wrong_layout("数据2"); }, "病例数据添加失败！", false);
    ASSERT_EQ(patients()->record_count().value(), 1);
    patients()->go_to(1);
    EXPECT_FALSE(patients()->is_deleted().value());
    EXPECT_EQ(patients()->read_text(records::patient::病例号).value(), "KEY-W");
}

TEST_F(NewCaseTest, AFailedCaseAddForAPatientOnFileKeepsHimAndTheWindowAsTyped) {
    add_patient({"张三", "13800000000", "KEY-Z"});
    const std::vector<Value> before = record(patients(), 1);
    auto w = open_window();
    fill(*w, QStringLiteral("张三"), QStringLiteral("13800000000"));
    // Broken after the window opened; the Yes answer sends the case to the existing patient, whose
    // record must stay exactly as it was.
    replace_by_wrong_layout("数据2");
    services.answers = {services::MsgAnswer::Yes};
    w->save_new_case();
    EXPECT_TRUE(services.box_texts().last().startsWith(QStringLiteral("病例数据添加失败！")));
    EXPECT_FALSE(services.ended);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->编辑框_姓名->text(), QStringLiteral("张三"));
    EXPECT_EQ(patients()->record_count().value(), 1);
    EXPECT_EQ(record(patients(), 1), before);
}

TEST_F(NewCaseTest, CancelAndItsEnterCloseWithoutSaving) {
    // Cancel is checked both by a mouse click and by Enter on the button; neither saves nor shows
    // a box.
    for (bool by_key : {false, true}) {
        auto w = open_window();
        fill(*w, QStringLiteral("张三"), QStringLiteral("138"));
        if (by_key)
            QTest::keyClick(w->按钮_取消, Qt::Key_Return);
        else
            w->按钮_取消->click();
        EXPECT_FALSE(w->isVisible());
    }
    EXPECT_EQ(patients()->record_count().value(), 0);
    EXPECT_TRUE(services.boxes.empty());
}

TEST_F(NewCaseTest, EnterOnTheSaveButtonSavesButNotWithAModifier) {
    auto w = open_window();
    // Enter with Ctrl does nothing; plain Enter runs the save, which complains about the empty
    // name.
    QTest::keyClick(w->按钮_确定添加, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(services.boxes.empty());
    QTest::keyClick(w->按钮_确定添加, Qt::Key_Return);
    EXPECT_EQ(services.box_texts(), QStringList{QStringLiteral("患者姓名或手机号不可为空，请输入。")});
    // autoDefault is off, so QPushButton itself does not click on Enter; the save comes from the
    // window's own key handling.
    EXPECT_FALSE(w->按钮_确定添加->autoDefault());
}

TEST_F(NewCaseTest, EveryDragOfTheSplitterShowsTheEasterEggAndChangesNothingElse) {
    auto w = open_window();
    const QRect name_place = w->编辑框_姓名->geometry();
    for (int drag : {30, -20}) {
        // A press on the splitter, a move with the left button held, and a release make one drag;
        // it is done twice, 30 px down and 20 px up.
        QTest::mousePress(w->分隔条1, Qt::LeftButton, {}, QPoint(100, 3));
        QMouseEvent move(QEvent::MouseMove, QPointF(100, 3 + drag), w->分隔条1->mapToGlobal(QPointF(100, 3 + drag)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->分隔条1, &move);
        QTest::mouseRelease(w->分隔条1, Qt::LeftButton, {}, QPoint(100, 3 + drag));
    }
    QTest::mouseClick(w->分隔条1, Qt::LeftButton, {}, QPoint(100, 3));  // no move: no message
    ASSERT_EQ(services.boxes.size(), 2u);
    for (const auto& box : services.boxes) {
        EXPECT_THAT(box, IsBox(QStringLiteral("求求你不要动我，我会很疼的！"), QStringLiteral("彩蛋"), services::MsgIcon::Information));
    }
    // The drags show the message but leave the layout where it was.
    EXPECT_EQ(w->编辑框_姓名->geometry(), name_place);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(NewCaseTest, TheMainWindowHookOpensTheWindowModally) {
    // Installs the hook before it is run; services.on_modal reads the window's caption while it is
    // shown modally.
    cases::install_new_case_window();
    QString title;
    services.on_modal = [&](QWidget* window) { title = window->windowTitle(); };
    EXPECT_TRUE(frame::run_hook(frame::hook::kNewCase));
    ASSERT_EQ(services.modal_windows.size(), 1u);
    EXPECT_EQ(title, QStringLiteral("新建病例"));
}

}  // namespace
