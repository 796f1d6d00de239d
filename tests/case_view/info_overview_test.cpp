// 窗口_病例信息 and 窗口_数据概览.
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "main/cases/case_common.h"
#include "main/cases/case_info_window.h"
#include "main/cases/case_text.h"
#include "main/cases/data_overview_window.h"
#include "tests/case_view/case_view_fixture.h"
#include "tests/support/message_box.h"

using testing_support::IsBox;

namespace {

using casetest::Case;
using casetest::CaseTest;
using casetest::Patient;

// The patient part the info window shows: the heading starts with the clinic short name, and the
// age uses the current-age caption.
constexpr char kPatientPart[] =
    "康宁患者病例信息\r\n患者个人信息：\r\n\r\n姓名：张三\r\n性别：男\r\n患者当前年龄：40\r\n名族：汉族\r\n"
    "婚姻状况：已婚\r\n手机号：13800000001\r\n身份证号：110101198601011234\r\n家庭住址：北京市东城区\r\n职业：教师\r\n"
    "\r\n患者病例信息\r\n";

// Builds the expected block from the Case fields that vary between tests; the other lines are
// fixed to the defaults. It ends right after the physician, with no trailing CRLFs.
std::string block_of(const Case& c) {
    return "诊疗号：" + c.number + "\r\n就诊日期：2026年3月6日9时30分\r\n病例登记年龄：" + std::to_string(c.age) +
           "\r\n主诉：\r\n" + c.complaint + "\r\n现病史：\r\n三天\r\n体格检查：\r\n体温正常\r\n既往史：\r\n无\r\n"
           "诊断：\r\n" + c.diagnosis + "\r\n治疗原则：\r\n休息\r\n处方/处置：\r\n感冒药\r\n医生批注：\r\n\r\n备注：\r\n\r\n"
           "诊疗医师：\r\n" + c.physician;
}

class CaseInfo : public CaseTest {
protected:
    void SetUp() override {
        CaseTest::SetUp();
        // The info window reads the visit to show from selected_visit_time, so it is set to the
        // default case's time.
        frame::app().selected_visit_time = Case().visit;
    }
};

// The other patient's case has the same time and comes earlier in the database, yet it is skipped
// because its key differs. Of the two own cases at that time, the first one added wins over the
// twin.
TEST_F(CaseInfo, ShowsThePatientsOwnFirstCaseAtThatVisitEndingWithThePhysician) {
    Patient other;
    other.name = "李四";
    other.key = "K2";
    add_patient(other);
    add_patient(Patient());
    Case others;
    others.key = "K2";
    others.number = "X9";
    others.diagnosis = "胃炎";
    add_case(others);
    Case mine;
    add_case(mine);
    Case twin = mine;
    twin.number = "Z-twin";
    add_case(twin);

    std::string text;
    ASSERT_TRUE(cases::case_info_text(Patient().key, Case().visit, text).value());
    EXPECT_EQ(text, kPatientPart + block_of(mine));
    ASSERT_TRUE(cases::case_info_text("K2", Case().visit, text).value());
    EXPECT_NE(text.find("诊疗号：X9\r\n"), std::string::npos);
    EXPECT_NE(text.find("诊断：\r\n胃炎\r\n"), std::string::npos);
}

TEST_F(CaseInfo, WithoutAMatchingCaseTheTextIsThePatientPartAlone) {
    add_patient(Patient());
    add_case(Case());
    std::string text;
    // A visit time one second later matches no case. The call still succeeds, and the text is the
    // patient part alone.
    ASSERT_TRUE(cases::case_info_text(Patient().key, common::DateTime::from_parts(2026, 3, 6, 9, 30, 1), text).value());
    EXPECT_EQ(text, kPatientPart);
}

TEST_F(CaseInfo, WindowShowsTheTextAndCopiesExactlyIt) {
    add_patient(Patient());
    add_case(Case());
    frame::app().current_patient_key = Patient().key;
    cases::CaseInfoWindow w;
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("病例信息"));
    EXPECT_TRUE(w.编辑框_内容->isReadOnly());
    EXPECT_EQ(frame::app().case_info_text_format.face, "微软雅黑");
    EXPECT_EQ(frame::app().case_info_text_format.size, 36);
    const QString expected = QString::fromStdString(kPatientPart + block_of(Case()));
    EXPECT_EQ(cases::box_text(w.编辑框_内容), expected);
    QTest::mouseClick(w.按钮_复制病例信息, Qt::LeftButton);
    // A click and a Return each copy exactly the shown text, which ends at the physician's name.
    // Neither plays a sound or shows a box.
    QTest::keyClick(w.按钮_复制病例信息, Qt::Key_Return);
    EXPECT_EQ(services.clipboard, (QStringList{expected, expected}));
    EXPECT_TRUE(services.clipboard[0].endsWith(QStringLiteral("李医生")));
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_TRUE(services.sounds.empty());

    QTest::keyClick(w.按钮_关闭, Qt::Key_Return);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(CaseInfo, AMissingPatientClosesTheWindowBeforeItShows) {
    add_case(Case());
    frame::app().current_patient_key = Case().key;
    // As in the case view, a missing patient shows an error box, opens nothing and does not end
    // the program.
    cases::open_case_info_window();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("未找到个人数据！"), QStringLiteral("错误"), services::MsgIcon::Error));
    EXPECT_TRUE(services.modal_windows.empty());
    EXPECT_FALSE(services.ended);
}

TEST_F(CaseInfo, OpensModally) {
    add_patient(Patient());
    frame::app().current_patient_key = Patient().key;
    cases::open_case_info_window();
    ASSERT_EQ(services.modal_windows.size(), 1u);
    EXPECT_TRUE(services.boxes.empty());
}

class DataOverview : public CaseTest {
protected:
    // Sets the three clinic keys that the base fixture leaves out, so every clinic line appears in
    // the overview.
    void SetUp() override {
        CaseTest::SetUp();
        set_setting("诊所机构信息", "联系电话", "010-12345678");
        set_setting("诊所机构信息", "法人姓名", "王五");
        set_setting("诊所机构信息", "机构代码", "ABC123");
    }
    // Keys K1, K2 and so on keep the rows distinct; only the sex changes between them.
    void add_patients_of_sex(std::initializer_list<int> sexes) {
        int n = 0;
        for (int sex : sexes) {
            Patient p;
            p.sex = sex;
            p.key = "K" + std::to_string(++n);
            add_patient(p);
        }
    }
};

TEST_F(DataOverview, CountsPatientsBySexAndAllCaseRecords) {
    // The case count covers every record, including one whose key belongs to no patient.
    add_patients_of_sex({1, 2, 0});  // only the last is male; 2 counts as female
    add_case(Case());
    Case other;
    other.key = "nobody";
    add_case(other);
    EXPECT_EQ(cases::data_overview_text().value(),
              "【诊所机构信息】\r\n诊所名称：康宁诊所\r\n诊所简称：康宁\r\n联系电话：010-12345678\r\n法人姓名：王五\r\n"
              "机构代码：ABC123\r\n【患者基本信息】\r\n患者人数：3人。\r\n男性患者：1人。\r\n女性患者：2人。\r\n"
              "【病例数据信息】\r\n病例总条数：2条。\r\n");
}

TEST_F(DataOverview, AClinicKeyThatIsNotSetLeavesOutItsOwnLine) {
    add_patients_of_sex({0});
    // An empty short name drops its whole line; no empty 诊所简称 line is written.
    set_setting("诊所机构信息", "诊所简称", "");
    const std::string text = cases::data_overview_text().value().value_or("");
    EXPECT_EQ(text.find("诊所简称"), std::string::npos);
    EXPECT_NE(text.find("诊所名称：康宁诊所\r\n联系电话：010-12345678\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("男性患者：1人。\r\n女性患者：0人。\r\n"), std::string::npos);
    EXPECT_NE(text.find("病例总条数：0条。\r\n"), std::string::npos);
}

TEST_F(DataOverview, WithoutPatientsTheWindowRefusesToOpen) {
    add_case(Case());
    // With no patients, the overview text is nullopt even though a case exists, and the window
    // refuses to open.
    EXPECT_EQ(cases::data_overview_text().value(), std::nullopt);
    cases::open_data_overview_window();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("未添加患者，查看功能暂不可用。"), QStringLiteral("提示"), services::MsgIcon::Information));
    EXPECT_TRUE(services.modal_windows.empty());
}

TEST_F(DataOverview, WindowShowsTheTextAndItsButtonCloses) {
    add_patients_of_sex({0, 1});
    cases::DataOverviewWindow w;
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("mervo病例系统数据概览"));
    EXPECT_EQ(cases::box_text(w.编辑框_内容).toStdString(), cases::data_overview_text().value().value_or(""));
    EXPECT_TRUE(w.编辑框_内容->isReadOnly());
    // The close button hides the window, and the window plays no sound.
    QTest::mouseClick(w.按钮_关闭, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(services.sounds.empty());
}

}  // namespace
