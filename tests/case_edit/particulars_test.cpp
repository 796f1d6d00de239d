// 窗口_修改患者基本信息: loading a patient, saving his particulars and the failures.
#include <QLineEdit>
#include <QPushButton>

#include "main/cases/further_case_window.h"
#include "main/cases/patient_particulars_window.h"
#include "tests/case_edit/case_edit_fixture.h"
#include "tests/support/message_box.h"

using testing_support::IsBox;

namespace {

using caseedit::CaseEditTest;
using caseedit::CaseRow;
using caseedit::I;
using caseedit::kKeyA;
using caseedit::kKeyB;
using caseedit::Patient;
using caseedit::T;

namespace pf = records::patient;

// Record 1 is another patient, 王五 (kKeyB), and the patient under test is record 2. This way the
// window has to find its patient by key rather than take the first record.
class Particulars : public CaseEditTest {
protected:
    void SetUp() override {
        CaseEditTest::SetUp();
        // Puts a different patient at record 1 so that loading the first record would show the
        // wrong name.
        Patient first;
        first.name = "王五";
        first.key = kKeyB;
        add_patient(first);
        Patient p;
        p.sex = 1;
        p.marital = 2;
        p.nation = "回族";
        p.id_number = "110101199001011234";
        p.age = 30;
        add_patient(p);
        add_case({});
    }
    // The window loads the patient of the key while it is being built, so the key is set first.
    std::unique_ptr<cases::PatientParticularsWindow> open(const std::string& key = kKeyA) {
        frame::app().current_patient_key = key;
        return std::make_unique<cases::PatientParticularsWindow>();
    }
};

TEST_F(Particulars, OpensWithThePatientRecord) {
    auto window = open();
    EXPECT_EQ(text(window->编辑框_姓名), QStringLiteral("张三"));
    // The stored 性别 1 shows as 女 and the stored 婚姻状况 2 shows as 离异.
    EXPECT_EQ(window->组合框_性别->currentText(), QStringLiteral("女"));
    EXPECT_EQ(window->组合框_年龄->count(), 151);
    EXPECT_EQ(window->组合框_年龄->currentText(), QStringLiteral("30"));
    EXPECT_EQ(window->组合框_民族->currentText(), QStringLiteral("回族"));
    EXPECT_EQ(window->组合框_民族->count(), 56);
    EXPECT_EQ(window->组合框_婚姻状况->currentText(), QStringLiteral("离异"));
    EXPECT_EQ(window->编辑框_手机号->text(), QStringLiteral("13800000001"));
    EXPECT_EQ(text(window->编辑框_身份证号), QStringLiteral("110101199001011234"));
    EXPECT_EQ(text(window->编辑框_家庭住址), QStringLiteral("北京市东城区"));
    EXPECT_EQ(text(window->编辑框_职业), QStringLiteral("教师"));
    EXPECT_EQ(window->编辑框_姓名->font().pointSize(), 21);
    EXPECT_TRUE(window->windowTitle().isEmpty());
    EXPECT_TRUE(services.boxes.empty());
}

TEST_F(Particulars, SavingUnchangedKeepsTheRecordAndRefreshesTheList) {
    set_backup("真", "2");
    // Backup is on, so an unchanged save still counts one backup, refills both list rows and
    // closes the window.
    const auto before = patient_record(2);
    auto window = open();
    window->show();
    window->按钮_确定修改->click();
    EXPECT_EQ(patient_record(2), before);
    EXPECT_EQ(services.box_texts(), QStringList{QStringLiteral("患者基本信息修改成功！")});
    EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("恭喜"), services::MsgIcon::Information));
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(backups, 1);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(Particulars, ChangedFieldsAreStoredAndTheKeyTheDiagnosisAndTheCasesStay) {
    const auto case_before = case_record(1);
    auto window = open();
    cases::set_box_text(window->编辑框_姓名, QStringLiteral("张三丰"));
    // Index 0 of 性别 is 男 and is stored as 0. Age index 64 is stored as 64, and 婚姻状况 index 4 is
    // stored as 4.
    window->组合框_性别->setCurrentIndex(0);
    window->组合框_年龄->setCurrentIndex(64);
    window->组合框_民族->setEditText(QStringLiteral("新民族"));
    window->组合框_婚姻状况->setCurrentIndex(4);
    window->编辑框_手机号->clear();
    cases::set_box_text(window->编辑框_身份证号, QString());
    cases::set_box_text(window->编辑框_家庭住址, QStringLiteral("天津市\n和平区"));  // one line: no break
    cases::set_box_text(window->编辑框_职业, QStringLiteral("退休"));
    window->save_patient_particulars();
    // The key and the last field (感冒) are not among the window's boxes and stay as the fixture
    // stored them. The case record stays unchanged too.
    const std::vector<engine::Value> expected = {T("张三丰"), I(0),  I(64), T("新民族"), I(4), T(""), T(""),
                                             T("天津市和平区"), T("退休"), T(kKeyA), T("感冒")};
    EXPECT_EQ(patient_record(2), expected);
    EXPECT_EQ(case_record(1), case_before);
    // Row 1 of the refilled main list is this patient, and it already shows the new name.
    EXPECT_EQ(testing_support::cell(list(), 1, 0), QStringLiteral("张三丰"));
}

TEST_F(Particulars, StoredValuesWithoutAnItem) {
    struct Case {
        int sex, marital, age;
        QString sex_shown, marital_shown, age_shown;
        int sex_saved, marital_saved, age_saved;
    };
    const Case table[] = {
        {-1, -1, 30, "女", "", "30", 1, -1, 30},    // 性别 -1 opens as 女; 婚姻状况 -1 stays -1
        {7, 9, 151, "女", "", "151", 1, -1, 151},  // an ID-card age of 151 is kept
        {0, 0, -1, "男", "未婚", "", 0, 0, 0},      // no age item: saved as 0
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.age);
        // The values are written straight into record 2 before opening, so the window meets stored
        // values that have no combo item.
        patients()->go_to(2);
        ASSERT_TRUE(patients()->write(pf::性别, c.sex));
        ASSERT_TRUE(patients()->write(pf::婚姻状况, c.marital));
        ASSERT_TRUE(patients()->write(pf::年龄, c.age));
        auto window = open();
        EXPECT_EQ(window->组合框_性别->currentText(), c.sex_shown);
        EXPECT_EQ(window->组合框_婚姻状况->currentText(), c.marital_shown);
        EXPECT_EQ(window->组合框_年龄->currentText(), c.age_shown);
        window->save_patient_particulars();
        const auto saved = patient_record(2);
        EXPECT_EQ(saved[pf::性别 - 1], I(c.sex_saved));
        EXPECT_EQ(saved[pf::婚姻状况 - 1], I(c.marital_saved));
        EXPECT_EQ(saved[pf::年龄 - 1], I(c.age_saved));
    }
}

TEST_F(Particulars, AnIdCardNumberSetsTheAgeWhenTheBoxLosesTheFocus) {
    auto window = open();
    // Age index 20 is set first so that the change made by losing the focus can be seen.
    window->组合框_年龄->setCurrentIndex(20);
    cases::set_box_text(window->编辑框_身份证号, QStringLiteral("110101199001011234"));
    lose_focus(window->编辑框_身份证号);
    // Birth year 1990 with the clock in 2026 gives 36.
    EXPECT_EQ(window->组合框_年龄->currentText(), QStringLiteral("36"));
    window->save_patient_particulars();
    EXPECT_EQ(patient_record(2)[pf::年龄 - 1], I(36));
}

// An empty name or phone number is not refused. Both are stored as empty text.
TEST_F(Particulars, AnEmptiedNameAndPhoneAreStoredEmpty) {
    auto window = open();
    cases::set_box_text(window->编辑框_姓名, QString());
    window->编辑框_手机号->clear();
    window->save_patient_particulars();
    EXPECT_EQ(patient_record(2)[pf::姓名 - 1], T(""));
    EXPECT_EQ(patient_record(2)[pf::手机号 - 1], T(""));
}

TEST_F(Particulars, FailuresThatEndTheProgram) {
    {
        SCOPED_TRACE("no patient when the window opens");
        // No patient has this key, so the window cannot go to a record and ends the program while
        // being built.
        EXPECT_THROW(open("no such key"), testing_support::EndedAtOnce);
        EXPECT_EQ(services.box_texts().last(), QStringLiteral("无法跳到记录号。"));
        EXPECT_THAT(services.boxes.back(), IsBox(::testing::_, QStringLiteral("错误"), services::MsgIcon::Error));
    }
    {
        SCOPED_TRACE("no patient when saving");
        auto window = open();
        patients()->go_to(2);
        // The key field is changed after opening, so the save can no longer find the patient by
        // kKeyA.
        ASSERT_TRUE(patients()->write(pf::病例号, std::string("changed elsewhere")));
        EXPECT_THROW(window->save_patient_particulars(), testing_support::EndedAtOnce);
        EXPECT_EQ(services.box_texts().last(),
                  QStringLiteral("无法修改个人信息，因为无法将数据库指针移动至修改的字段。"));
        patients()->go_to(2);
        // Puts the key back so that record 2 is again the patient of kKeyA.
        ASSERT_TRUE(patients()->write(pf::病例号, kKeyA));
    }
}

// A file removed while the window is open: nothing of the write is stored,
// the save says so and keeps the window as typed; the program goes on.
TEST_F(Particulars, AWriteThatFailsStoresNothingAndKeepsTheWindowAsTyped) {
    const auto before = patient_record(2);
    auto window = open();
    cases::set_box_text(window->编辑框_姓名, QStringLiteral("新名字"));
    window->组合框_年龄->setCurrentIndex(40);
    // The patient store is removed after the window has loaded.
    take_folder_away("patients");
    window->save_patient_particulars();
    EXPECT_FALSE(services.ended);
    EXPECT_TRUE(services.box_texts().last().startsWith(
        QStringLiteral("修改患者基本信息失败。错误点：窗口_修改患者基本信息，修改过程。\r\n")));
    // The record is unchanged, the window keeps the typed name and age, and no backup is made.
    EXPECT_EQ(patient_record(2), before);
    EXPECT_EQ(cases::box_text(window->编辑框_姓名), QStringLiteral("新名字"));
    EXPECT_EQ(window->组合框_年龄->currentIndex(), 40);
    EXPECT_EQ(backups, 0);
}

TEST_F(Particulars, AFailedBackupAfterTheSaveEndsTheProgram) {
    set_backup("真", "2");
    backup_result = false;
    auto window = open();
    EXPECT_THROW(window->save_patient_particulars(), testing_support::EndedAtOnce);
    // The success message comes before the backup error, so the write had finished before the
    // backup failed.
    EXPECT_EQ(services.box_texts(),
              (QStringList{QStringLiteral("患者基本信息修改成功！"),
                           QStringLiteral("自动备份数据失败，请检查设置的自动备份目录是否存在，或重新设置备份目录。")}));
}

TEST_F(Particulars, CancelSavesNothing) {
    const auto before = patient_record(2);
    auto window = open();
    window->show();
    cases::set_box_text(window->编辑框_姓名, QStringLiteral("新名字"));
    // Cancel closes the window without writing the changed name and without any message.
    window->按钮_取消->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(patient_record(2), before);
    EXPECT_TRUE(services.boxes.empty());
}

TEST_F(Particulars, TheMainWindowsButtonOpensTheWindowForItsSelectedRow) {
    cases::install_case_edit_windows();
    // Row 1 of the main list is 张三, the patient of record 2.
    reload_and_select(1);
    QString name;
    services.on_modal = [&name](QWidget* w) {
        auto* window = dynamic_cast<cases::PatientParticularsWindow*>(w);
        ASSERT_NE(window, nullptr);
        name = cases::box_text(window->编辑框_姓名);
        // Return on 确定修改 saves the unchanged particulars, which gives the single success box.
        press(window->按钮_确定修改, Qt::Key_Return);
    };
    main_window->按钮_修改患者基本信息->click();
    EXPECT_EQ(name, QStringLiteral("张三"));
    EXPECT_EQ(services.box_texts(), QStringList{QStringLiteral("患者基本信息修改成功！")});
}

}  // namespace
