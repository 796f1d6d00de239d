// Deleting a patient with his case records, and the copies of patient texts.
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QtTest/QTest>

#include "common/text.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/message_box.h"

using testing_support::IsBox;

using shelltest::Patient;
using shelltest::ShellTest;
using services::MsgAnswer;

namespace {

// Each key is stored in field 10 of its patient record and field 13 of each of its case records,
// and the tests compare these keys with what patient_keys and case_keys read back.
const std::string kKeyA = "2026-3-6-9-30-012345";
const std::string kKeyB = "2026-3-6-9-31-054321";
const std::string kKeyC = "2026-3-6-9-32-011111";

// Starts every test with 张三, 李四 and 王五 in list rows 0 to 2, so row 1 is always 李四 with key B, and
// with five case records whose keys run B, B, A, C, B.
class ShellPatientDelete : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        add_patient({"张三", "13800001111", kKeyA});
        // 李四 gets sex 1, age 0 and marital 4, which the copy-all test expects to read as 女, 0 and
        // 其他.
        add_patient({"李四", "13900002222", kKeyB, 1, 0, 4});
        add_patient({"王五", "13700003333", kKeyC});
        // B's cases are the first records and lie next to each other; one more later.
        add_case(kKeyB, "b1");
        add_case(kKeyB, "b2");
        add_case(kKeyA, "a1");
        add_case(kKeyC, "c1");
        add_case(kKeyB, "b3");
        // Every row that select_row picks comes from this fill of the list, so it has to follow
        // the additions above.
        window->reload_patient_list();
    }
};

TEST_F(ShellPatientDelete, WithoutSelectionTellsToChoose) {
    // No row is selected after SetUp, so deletion stops at the hint box, gives the focus back to
    // the list and leaves all three patients.
    window->delete_patient();
    EXPECT_EQ(services.box_texts(), QStringList{"请在列表中选择您要删除的患者。"});
    EXPECT_EQ(services.boxes[0].title, QStringLiteral("提示"));
    EXPECT_EQ(window->focusWidget(), list());
    EXPECT_EQ(patient_keys().size(), 3u);
}

TEST_F(ShellPatientDelete, DeletesThePatientAndAllHisCaseRecords) {
    select_row(1);
    // With no answers queued in the scripted services, both questions are accepted, so three boxes
    // follow: the warning, the second confirmation and the success message.
    QTest::keyClick(window->按钮_删除患者, Qt::Key_Return);  // Enter as a click
    ASSERT_EQ(services.boxes.size(), 3u);
    EXPECT_EQ(services.boxes[0].text,
              QStringLiteral("您确定要删除患者 李四 吗？\r\n此操作将会删除该患者的全部个人信息及其全部的病例信息，且不可恢复。"));
    EXPECT_EQ(services.boxes[0].title, QStringLiteral("删除警告！"));
    EXPECT_EQ(services.boxes[0].buttons, services::MsgButtons::OkCancel);
    EXPECT_EQ(services.boxes[1].text, QStringLiteral("再度确认：\r\n您确定删除患者 李四 吗？"));
    EXPECT_EQ(services.boxes[1].title, QStringLiteral("删除确认！"));
    EXPECT_EQ(services.boxes[2].text, QStringLiteral("删除成功！"));
    EXPECT_EQ(services.boxes[2].title, QStringLiteral("恭喜"));
    EXPECT_EQ(services.sounds,
              QStringList{QString::fromStdString(frame::app().resource_folder + "音效/删除成功.WAV")});

    // Key B is gone from the patients and from all three of its case records, including the first
    // record and the last one, and the remaining records keep their order.
    EXPECT_EQ(patient_keys(), (std::vector<std::string>{kKeyA, kKeyC}));
    EXPECT_EQ(case_keys(), (std::vector<std::string>{kKeyA, kKeyC}));
    EXPECT_EQ(column(0), (QStringList{"张三", "王五"}));
    EXPECT_EQ(window->focusWidget(), list());
}

TEST_F(ShellPatientDelete, APatientWithoutCaseRecordsIsDeletedToo) {
    // 赵六 has no case record, so the case step deletes nothing, yet the patient is still removed
    // and all five case records stay.
    add_patient({"赵六", "13600004444", "2026-3-6-9-33-044444"});
    window->reload_patient_list();
    select_row(3);
    window->delete_patient();
    EXPECT_EQ(services.box_texts().last(), QStringLiteral("删除成功！"));
    EXPECT_EQ(patient_keys().size(), 3u);
    EXPECT_EQ(case_keys().size(), 5u);
}

TEST_F(ShellPatientDelete, CancelInEitherQuestionChangesNothing) {
    // With cancelled_at 0 the first warning is cancelled; with 1 the warning is accepted and the
    // second question is cancelled. No box follows a Cancel, so exactly cancelled_at + 1 boxes
    // appear.
    for (int cancelled_at : {0, 1}) {
        SCOPED_TRACE(cancelled_at);
        // The fixture is shared by both passes, so the boxes of the first pass are cleared before
        // the second.
        services.boxes.clear();
        services.answers = cancelled_at == 0 ? std::deque<MsgAnswer>{MsgAnswer::Cancel}
                                             : std::deque<MsgAnswer>{MsgAnswer::Ok, MsgAnswer::Cancel};
        select_row(0);
        window->delete_patient();
        EXPECT_EQ(services.boxes.size(), static_cast<std::size_t>(cancelled_at + 1));
        EXPECT_EQ(patient_keys().size(), 3u);
        EXPECT_EQ(case_keys().size(), 5u);
        EXPECT_TRUE(services.sounds.isEmpty());
    }
}

// Row 2 shows 王五, and record 3 is the same patient, who is deleted and purged directly in the
// database. The list row then names a key with no record, and delete_patient must show no box and
// leave C's case record in place.
TEST_F(ShellPatientDelete, AStaleRowDoesNothing) {
    select_row(2);
    patients()->go_to(3);
    ASSERT_TRUE(patients()->delete_current());
    ASSERT_TRUE(patients()->purge());
    window->delete_patient();
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_EQ(case_keys().size(), 5u);
}

// Once the cases folder is removed, deleting from the case file fails. The error box is followed
// by EndedAtOnce, and no success sound plays.
TEST_F(ShellPatientDelete, FailedCaseDeletionEndsTheProgramAndKeepsThePatient) {
    select_row(1);
    // The case file's folder vanishes: no write can be made there any more.
    ASSERT_TRUE(QDir(folder.path() + QStringLiteral("/cases")).removeRecursively());
    EXPECT_THROW(window->delete_patient(), testing_support::EndedAtOnce);
    EXPECT_EQ(services.box_texts().last(), QStringLiteral("患者病例数据删除失败。\r\n文件不存在。"));
    EXPECT_THAT(services.boxes.back(), IsBox(::testing::_, QStringLiteral("错误"), services::MsgIcon::Error));
    EXPECT_TRUE(services.sounds.isEmpty());
    // The patient stays, so deleting him again can finish the job.
    EXPECT_EQ(patient_keys(), (std::vector<std::string>{kKeyA, kKeyB, kKeyC}));
}

// With 数据2 closed, the case deletion must fail by that name instead of working on some other open
// database, and the patient record stays.
TEST_F(ShellPatientDelete, ACaseDatabaseThatIsNotOpenIsAFailureNotAnotherDatabase) {
    select_row(1);
    engine::databases().close("数据2");
    EXPECT_THROW(window->delete_patient(), testing_support::EndedAtOnce);
    EXPECT_EQ(services.box_texts().last(), QStringLiteral("患者病例数据删除失败。"));
    EXPECT_EQ(patient_keys(), (std::vector<std::string>{kKeyA, kKeyB, kKeyC}));
}

// The patient and his case records go together or not at all: a failure on
// the patient's file leaves his case records too.
TEST_F(ShellPatientDelete, FailedPatientDeletionEndsTheProgramAndKeepsHisCaseRecords) {
    select_row(1);
    // case_data_folder holds 个人信息.edb (see the fixture), so removing it breaks only the patient
    // file. The case file under cases stays usable.
    ASSERT_TRUE(QDir(QString::fromStdString(frame::app().case_data_folder)).removeRecursively());
    EXPECT_THROW(window->delete_patient(), testing_support::EndedAtOnce);
    EXPECT_EQ(services.box_texts().last(), QStringLiteral("删除个人信息失败。\r\n文件不存在。"));
    EXPECT_EQ(services.boxes.back().icon, services::MsgIcon::Error);
    // All five case records remain in their order, including B's three.
    EXPECT_EQ(case_keys(), (std::vector<std::string>{kKeyB, kKeyB, kKeyA, kKeyC, kKeyB}));
    EXPECT_EQ(patient_keys(), (std::vector<std::string>{kKeyA, kKeyB, kKeyC}));
}

TEST_F(ShellPatientDelete, DeletingAgainAfterAFailureFinishesTheJob) {
    select_row(1);
    // A first attempt removed the case records and stopped before the patient.
    ASSERT_TRUE(cases()->delete_where([](const engine::RecordView& r) { return r.text(13) == kKeyB; }));
    ASSERT_TRUE(cases()->purge());
    // With no case records left for B, the case step finds nothing, and the deletion still ends
    // with the success box.
    window->delete_patient();
    EXPECT_EQ(services.box_texts().last(), QStringLiteral("删除成功！"));
    EXPECT_EQ(patient_keys(), (std::vector<std::string>{kKeyA, kKeyC}));
}

// Each of the three menu items adds one clipboard entry taken from row 1: name, phone and key, in
// that order. None of them shows a box.
TEST_F(ShellPatientDelete, CellCopiesTakeTheCellsAsShown) {
    select_row(1);
    window->菜单_复制患者姓名->trigger();
    window->菜单_复制患者手机号->trigger();
    window->菜单_复制患者病历号->trigger();
    EXPECT_EQ(services.clipboard, (QStringList{"李四", "13900002222", QString::fromStdString(kKeyB)}));
    EXPECT_TRUE(services.boxes.empty());
}

TEST_F(ShellPatientDelete, CopyingTenChineseCharactersGivesTwentyBytesAndEmptyCellsGiveEmptyText) {
    // The new patient has ten Chinese characters and an empty phone, and lands in row 3 after the
    // three SetUp patients.
    add_patient({"一二三四五六七八九十", "", "2026-3-6-9-33-044444"});
    window->reload_patient_list();
    select_row(3);
    window->copy_patient_name();
    window->copy_patient_phone();
    ASSERT_EQ(services.clipboard.size(), 2);
    // Each of these characters counts two bytes in text_byte_length, so ten of them give 20.
    EXPECT_EQ(common::text_byte_length(services.clipboard[0].toStdString()), 20u);
    // The empty phone cell is still copied, as an empty QString, so the clipboard holds two
    // entries.
    EXPECT_EQ(services.clipboard[1], QString());
}

TEST_F(ShellPatientDelete, CopyAllParticularsReadsTheRecord) {
    select_row(1);  // 李四: 性别 1, 年龄 0, 婚姻状况 4
    window->菜单_复制全部个人信息->trigger();
    ASSERT_EQ(services.clipboard.size(), 1);
    // Apart from 李四's own sex, age and marital values, every line comes from the Patient defaults.
    // The lines are joined with \r\n, and none follows the last one.
    EXPECT_EQ(services.clipboard[0],
              QStringLiteral("姓名：李四\r\n性别：女\r\n年龄：0\r\n名族：汉族\r\n婚姻状况：其他\r\n手机号：13900002222\r\n"
                             "身份证号：110101199001011234\r\n家庭地址：北京市东城区\r\n职业：教师"));
}

TEST(ShellPatientInfoText, SexAndMaritalStatusTexts) {
    struct Case {
        int sex, marital;
        const char *sex_text, *marital_text;
    };
    // Sex 0 gives 男, while 1 and 5 both give 女. Marital 0 to 3 give 未婚, 已婚, 离异 and 丧偶, and -1
    // falls to 其他, as 4 does in the copy-all test.
    for (const Case& c : {Case{0, 0, "男", "未婚"}, Case{1, 1, "女", "已婚"}, Case{5, 2, "女", "离异"},
                          Case{0, 3, "男", "丧偶"}, Case{0, -1, "男", "其他"}}) {
        const QString text = shell::patient_info_text("甲", c.sex, 41, "汉", c.marital, "1", "2", "3", "4");
        EXPECT_TRUE(text.contains(QStringLiteral("\r\n性别：") + QString::fromUtf8(c.sex_text) + "\r\n")) << c.sex;
        EXPECT_TRUE(text.contains(QStringLiteral("\r\n婚姻状况：") + QString::fromUtf8(c.marital_text) + "\r\n"));
        // The occupation line ends the text, so it never ends in a line break.
        EXPECT_FALSE(text.endsWith(QStringLiteral("\r\n")));
    }
}

// 张三 is removed in the database behind the selected row 0, so copying his particulars finds no
// record and leaves the clipboard empty.
TEST_F(ShellPatientDelete, CopyOfAPatientDeletedElsewhereCopiesNothing) {
    select_row(0);
    patients()->go_to(1);
    ASSERT_TRUE(patients()->delete_current());
    ASSERT_TRUE(patients()->purge());
    window->copy_patient_info();
    EXPECT_TRUE(services.clipboard.isEmpty());
}

}  // namespace
