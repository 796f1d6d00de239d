// The case text of the case view and the case information window.
#include <gtest/gtest.h>

#include "main/cases/case_text.h"

namespace {

using cases::AgeCaption;
using cases::BlockEnd;

// Builds the patient row shared by the text tests. 性别 0 and 婚姻状况 1 are the values that the
// expected lines below render as 男 and 已婚.
cases::PatientData patient() {
    cases::PatientData p;
    p.姓名 = "张三";
    p.性别 = 0;
    p.年龄 = 40;
    p.名族 = "汉族";
    p.婚姻状况 = 1;
    p.手机号 = "13800000001";
    p.身份证号 = "110101198601011234";
    p.家庭住址 = "北京市东城区";
    p.职业 = "教师";
    p.病例号 = "K1";
    return p;
}

// Builds one case record. 主诉 holds a CRLF inside it, so the block test can show that memo line
// breaks pass through unchanged. 医生批注 is empty, so its heading is followed by a bare line break.
// 年龄 is 38 while the patient's is 40, which shows that the block prints the case's own
// registration age.
cases::CaseData case_record() {
    cases::CaseData c;
    c.诊疗号 = "Z1";
    c.主诉 = "头痛\r\n发热";
    c.现病史 = "三天";
    c.体格检查 = "体温正常";
    c.既往史 = "无";
    c.诊断 = "感冒";
    c.治疗原则 = "休息";
    c.处方处置 = "感冒药";
    c.医生批注 = "";
    c.备注 = "复诊";
    c.诊疗医师 = "李医生";
    c.就诊日期 = common::DateTime::from_parts(2026, 3, 6, 9, 5, 30);
    c.病例号 = "K1";
    c.年龄 = 38;
    return c;
}

// The two calls share every line from 名族 onward. They differ only in the heading prefix passed in
// and in the age label that the caption mode chooses. The fourteen lines are counted from the
// heading through the closing 患者病例信息 line, two of them blank.
TEST(CaseText, PatientPartIsFourteenLinesWithTheAgeCaptionOfTheMode) {
    const std::string common_tail =
        "名族：汉族\r\n婚姻状况：已婚\r\n手机号：13800000001\r\n身份证号：110101198601011234\r\n"
        "家庭住址：北京市东城区\r\n职业：教师\r\n\r\n患者病例信息\r\n";
    EXPECT_EQ(cases::case_patient_part(patient(), "康宁", AgeCaption::CurrentAge),
              "康宁患者病例信息\r\n患者个人信息：\r\n\r\n姓名：张三\r\n性别：男\r\n患者当前年龄：40\r\n" + common_tail);
    EXPECT_EQ(cases::case_patient_part(patient(), "", AgeCaption::Age),
              "患者病例信息\r\n患者个人信息：\r\n\r\n姓名：张三\r\n性别：男\r\n年龄：40\r\n" + common_tail);
}

// Sex reads as male only for 0; the other values tried (1, -1 and 2) all read as female. Marital
// status maps 0 to 3 to their own words, and anything else, 7 and -1 included, to 其他.
TEST(CaseText, SexAndMaritalStatusTexts) {
    const struct {
        int sex;
        const char* line;
    } sexes[] = {{0, "性别：男\r\n"}, {1, "性别：女\r\n"}, {-1, "性别：女\r\n"}, {2, "性别：女\r\n"}};
    for (const auto& s : sexes) {
        cases::PatientData p = patient();
        p.性别 = s.sex;
        EXPECT_NE(cases::case_patient_part(p, "", AgeCaption::Age).find(s.line), std::string::npos) << s.sex;
    }
    const struct {
        int value;
        const char* line;
    } statuses[] = {{0, "婚姻状况：未婚\r\n"}, {1, "婚姻状况：已婚\r\n"}, {2, "婚姻状况：离异\r\n"},
                    {3, "婚姻状况：丧偶\r\n"}, {4, "婚姻状况：其他\r\n"}, {7, "婚姻状况：其他\r\n"},
                    {-1, "婚姻状况：其他\r\n"}};
    for (const auto& s : statuses) {
        cases::PatientData p = patient();
        p.婚姻状况 = s.value;
        EXPECT_NE(cases::case_patient_part(p, "", AgeCaption::Age).find(s.line), std::string::npos) << s.value;
    }
}

// Every field heading stands on its own line above its value, and the visit time comes before the
// registration age. The default ending adds two CRLFs after the physician, while
// BlockEnd::AfterPhysician stops right after the name.
TEST(CaseText, CaseBlockKeepsMemoLineBreaksAndEndsByItsKind) {
    const std::string body =
        "诊疗号：Z1\r\n就诊日期：2026年3月6日9时5分30秒\r\n病例登记年龄：38\r\n"
        "主诉：\r\n头痛\r\n发热\r\n现病史：\r\n三天\r\n体格检查：\r\n体温正常\r\n既往史：\r\n无\r\n"
        "诊断：\r\n感冒\r\n治疗原则：\r\n休息\r\n处方/处置：\r\n感冒药\r\n医生批注：\r\n\r\n备注：\r\n复诊\r\n"
        "诊疗医师：\r\n李医生";
    EXPECT_EQ(cases::case_block(case_record()), body + "\r\n\r\n");
    EXPECT_EQ(cases::case_block(case_record(), BlockEnd::AfterPhysician), body);
}

// Trailing zero parts are dropped. 9:00:00 stops at the hour, midnight stops at the day, and
// 9:05:30 spells out the minute and the second.
TEST(CaseText, VisitTimesAreWrittenDownToTheLastPartThatIsNotZero) {
    const struct {
        common::DateTime visit;
        const char* line;
    } visits[] = {{common::DateTime::from_parts(2026, 3, 6, 9, 0, 0), "就诊日期：2026年3月6日9时\r\n"},
                  {common::DateTime::from_parts(2026, 3, 6, 0, 0, 0), "就诊日期：2026年3月6日\r\n"},
                  {common::DateTime::from_parts(2026, 3, 6, 9, 5, 30), "就诊日期：2026年3月6日9时5分30秒\r\n"}};
    for (const auto& v : visits) {
        cases::CaseData c = case_record();
        c.就诊日期 = v.visit;
        EXPECT_NE(cases::case_block(c).find(v.line), std::string::npos) << v.line;
    }
}

}  // namespace
