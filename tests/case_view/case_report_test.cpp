// The thirteen report texts and their sending, for one visit and for all
// case records of a patient, through a stand-in PrintReport.
#include "main/cases/case_common.h"
#include "tests/case_view/case_view_fixture.h"
#include "tests/support/message_box.h"

using testing_support::IsBox;

namespace {

using casetest::Case;
using casetest::CaseTest;
using casetest::Patient;
using testing_support::EndedAtOnce;

// Matches the visit of a default Case: the same text one minute later finds no record, and a case
// shown with this visit opens its body with this exact 就诊日期 line.
constexpr char kVisitText[] = "2026年3月6日9时30分";
// The same text as kVisitText, but used as the print date; it is expected back unchanged at
// position 12.
constexpr char kPrintDate[] = "2026年3月6日9时30分";

// The sections of the default case with every switch at its default.
constexpr char kDefaultSections[] =
    "【主诉】\r\n头痛\r\n【现病史】\r\n三天\r\n【体格检查】\r\n体温正常\r\n【既往史】\r\n无\r\n"
    "【诊断】\r\n感冒\r\n【治疗原则】\r\n休息\r\n【处方】\r\n感冒药\r\n诊疗医师： 李医生\r\n\r\n";

// Each helper sets the default patient as current and queues the answer for the confirmation box
// before printing. Index 1 prints the visit named by its text; index 0 prints every case record of
// the patient.
class CaseReport : public CaseTest {
protected:
    // Prints one visit from the case view and answers the confirmation.
    void print_visit(const std::string& visit = kVisitText, services::MsgAnswer answer = services::MsgAnswer::Ok) {
        frame::app().current_patient_key = Patient().key;
        // The answer has to be queued first because the confirmation box is asked inside
        // print_or_export_case_view.
        services.answers.push_back(answer);
        cases::print_or_export_case_view(1, visit, kPrintDate);
    }
    void print_all(services::MsgAnswer answer = services::MsgAnswer::Ok) {
        frame::app().current_patient_key = Patient().key;
        services.answers.push_back(answer);
        cases::print_or_export_case_view(0, "全部病例记录", kPrintDate);
    }
    // Position 11 carries the case text. It reads as nullopt when that text reached the report as
    // a null pointer, so value_or("") lets find() be called on any result.
    std::string body() const { return sent(11).value_or(""); }
};

TEST_F(CaseReport, OneVisitWithDefaultSettingsSendsTheThirteenTexts) {
    add_patient(Patient());
    add_case(Case());
    print_visit();

    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("确定要打印患者“张三”吗？"), QStringLiteral("提示"), services::MsgIcon::Question));
    EXPECT_EQ(services.boxes[0].buttons, services::MsgButtons::OkCancel);
    ASSERT_EQ(report_calls(), 1);
    // Position 1 is clinic name plus report name, 5 the age, 11 the visit line and sections, 12
    // the print date, and 13 is null. With default settings there is no 诊疗号 or 就诊年龄 line for one
    // visit.
    const std::optional<std::string> expected[13] = {
        "康宁诊所患者病例报告单", "张三", "男", "13800000001", "40", "110101198601011234", "汉族",
        "北京市东城区", "教师", "已婚", std::string("就诊日期： 2026年3月6日9时30分\r\n") + kDefaultSections,
        kPrintDate, std::nullopt};
    // The positions count from 1 and the array from 0.
    for (int i = 1; i <= 13; ++i) EXPECT_EQ(sent(i), expected[i - 1]) << "position " << i;
    // The routine leaves 数据2 current.
    EXPECT_EQ(engine::databases().current(), cases_db());
}

// The 病历号 goes with the texts (not among them) for the report's page header.
TEST_F(CaseReport, BothReportsCarryThePatientKeyBesideTheThirteenTexts) {
    add_patient(Patient());
    add_case(Case());
    // The 病历号 must sit in texts.patient_key and in none of the thirteen texts; a null pointer is
    // checked as an empty string.
    const cases::ReportComposition one =
        cases::compose_one_visit_report(Patient().key, common::parse_date_time(kVisitText), kPrintDate);
    const cases::ReportComposition all = cases::compose_all_records_report(Patient().key, kPrintDate);
    EXPECT_EQ(one.texts.patient_key, Patient().key);
    EXPECT_EQ(all.texts.patient_key, Patient().key);
    for (const char* text : one.texts.pointers())
        EXPECT_EQ(std::string(text ? text : "").find(Patient().key), std::string::npos);
}

// The other patient's case is skipped and the rest keep their order of insertion. With an empty
// 诊疗号 the label stays and nothing follows it. At 14:00 the zero minutes are dropped, and at
// midnight only the date is shown.
TEST_F(CaseReport, AllRecordsReportHoldsEveryCaseOfThePatientInRecordOrder) {
    add_patient(Patient());
    Case first;
    Case other;  // another patient's case between them
    other.key = "K-other";
    other.number = "X9";
    Case second;
    second.number = "Z2";
    second.visit = common::DateTime::from_parts(2026, 4, 1, 14, 0, 0);
    second.age = 41;
    Case third;
    third.number = "";
    third.visit = common::DateTime::from_parts(2026, 5, 2, 0, 0, 0);
    third.age = 42;
    add_case(first);
    add_case(other);
    add_case(second);
    add_case(third);
    print_all();

    ASSERT_EQ(report_calls(), 1);
    // For all records the age slot holds this fixed text, because each record carries its own 就诊年龄
    // line.
    EXPECT_EQ(sent(5), "详见病例年龄。");
    EXPECT_EQ(body(), std::string("诊疗号： Z1\r\n就诊日期： 2026年3月6日9时30分\r\n就诊年龄：40\r\n") + kDefaultSections +
                          "诊疗号： Z2\r\n就诊日期： 2026年4月1日14时\r\n就诊年龄：41\r\n" + kDefaultSections +
                          "诊疗号： \r\n就诊日期： 2026年5月2日\r\n就诊年龄：42\r\n" + kDefaultSections);
    EXPECT_EQ(sent(12), kPrintDate);
    EXPECT_EQ(sent(13), std::nullopt);
}

// Even with the 诊疗号 switch on, one visit gets no number or age line; its age, 33, goes only to
// position 5.
TEST_F(CaseReport, OneVisitHasNoCaseNumberOrAgeLineWhateverTheSwitch) {
    add_patient(Patient());
    Case c;
    c.age = 33;
    add_case(c);
    set_print("诊疗号", "1");
    print_visit();
    EXPECT_EQ(body().find("诊疗号"), std::string::npos);
    EXPECT_EQ(body().find("就诊年龄"), std::string::npos);
    EXPECT_EQ(sent(5), "33");
}

TEST_F(CaseReport, WithThePhysicianSwitchOffRecordsFollowOneAnotherDirectly) {
    add_patient(Patient());
    add_case(Case());
    Case second;
    second.number = "Z2";
    add_case(second);
    set_print("诊疗医师", "0");
    print_all();
    // The blank line after the physician line goes away together with it, so the next record's 诊疗号
    // line follows the 处方 text directly.
    EXPECT_NE(body().find("【处方】\r\n感冒药\r\n诊疗号： Z2\r\n"), std::string::npos) << body();
    EXPECT_EQ(body().find("诊疗医师"), std::string::npos);
}

// Note and remark are filled in because a section with empty text is left out whatever its switch
// says.
TEST_F(CaseReport, EachSwitchIsOnOnlyWhenItIsExactlyOne) {
    const struct {
        const char* key;
        const char* gone;  // the text that the switch governs
    } switches[] = {
        {"就诊日期", "就诊日期： "}, {"主诉", "【主诉】"},     {"现病史", "【现病史】"},
        {"体格检查", "【体格检查】"}, {"既往史", "【既往史】"}, {"诊断", "【诊断】"},
        {"治疗原则", "【治疗原则】"}, {"处方", "【处方】"},     {"医生批注", "【医生批注】"},
        {"备注", "【备注】"},         {"诊疗医师", "诊疗医师： "}, {"诊疗号", "诊疗号： "},
    };
    add_patient(Patient());
    Case c;
    c.note = "注意饮食";
    c.remark = "复诊";
    add_case(c);
    for (const auto& s : switches) {
        // Each of these values turns the switch off: only the exact text "1" turns it on.
        for (const char* value : {"0", "", "2", "true", "01"}) {
            set_print(s.key, value);
            print_all();
            EXPECT_EQ(body().find(s.gone), std::string::npos) << s.key << " = '" << value << "'";
        }
        // The switch is left at "1", so the switches tried later are tested with the earlier ones
        // on.
        set_print(s.key, "1");
        print_all();
        EXPECT_NE(body().find(s.gone), std::string::npos) << s.key;
    }
}

TEST_F(CaseReport, RemarksTitleAndPrescriptionTitleFollowTheSettings) {
    add_patient(Patient());
    Case c;
    c.remark = "复诊";
    add_case(c);
    const struct {
        const char* remark_title_kind;
        const char* remarks;
    } kinds[] = {{"0", "\r\n【备注】\r\n复诊\r\n诊疗医师"}, {"1", "\r\n感冒药\r\n复诊\r\n诊疗医师"},
                 {"", "\r\n感冒药\r\n复诊\r\n诊疗医师"}};
    for (const auto& k : kinds) {
        set_print("备注标题类型", k.remark_title_kind);
        print_visit();
        EXPECT_NE(body().find(k.remarks), std::string::npos) << "'" << k.remark_title_kind << "': " << body();
    }
    set_print("处方处治标题", "");
    print_visit();
    // An empty prescription title still takes its own line, which shows up as a blank line between
    // 休息 and 感冒药.
    EXPECT_NE(body().find("\r\n休息\r\n\r\n感冒药\r\n"), std::string::npos) << body();
    set_print("处方处治标题", "【处置】");
    print_visit();
    EXPECT_NE(body().find("\r\n【处置】\r\n感冒药\r\n"), std::string::npos) << body();
}

TEST_F(CaseReport, BlankTextsCountAsTextAndEmptyOnesAreLeftOut) {
    add_patient(Patient());
    Case c;
    // Two spaces count as text and keep the 主诉 section. An empty 现病史 drops the section, title and
    // all. An empty physician still prints the label, since that line follows its switch and not
    // its text.
    c.complaint = "  ";
    c.history = "";
    c.physician = "";
    add_case(c);
    print_visit();
    EXPECT_EQ(body(), "就诊日期： 2026年3月6日9时30分\r\n【主诉】\r\n  \r\n【体格检查】\r\n体温正常\r\n【既往史】\r\n无\r\n"
                      "【诊断】\r\n感冒\r\n【治疗原则】\r\n休息\r\n【处方】\r\n感冒药\r\n诊疗医师： \r\n\r\n");
}

TEST_F(CaseReport, SexAndMaritalStatusOfAPatientSavedWithoutThem) {
    const struct {
        int sex, marital;
        const char *sex_text, *marital_text;
    } rows[] = {{-1, -1, "女", "其他"}, {1, 0, "女", "未婚"}, {0, 2, "男", "离异"},
                {2, 3, "女", "丧偶"},   {0, 4, "男", "其他"}};
    for (const auto& r : rows) {
        // The patient file is emptied each round so the one patient on file has the values of this
        // row.
        ASSERT_TRUE(engine::databases().get("数据1")->remove_all());
        Patient p;
        p.sex = r.sex;
        p.marital = r.marital;
        add_patient(p);
        // The case file is kept between rounds, so a case is added only on the first pass.
        if (case_count() == 0) add_case(Case());
        print_visit();
        EXPECT_EQ(sent(3), r.sex_text) << r.sex;
        EXPECT_EQ(sent(10), r.marital_text) << r.marital;
    }
}

TEST_F(CaseReport, AMidnightVisitShowsItsDateOnly) {
    add_patient(Patient());
    Case c;
    c.visit = common::DateTime::from_parts(2026, 3, 6, 0, 0, 0);
    add_case(c);
    // The visit text must also drop the time to match a midnight visit.
    print_visit("2026年3月6日");
    ASSERT_EQ(report_calls(), 1);
    // rfind with position 0 checks that the body starts with this line.
    EXPECT_EQ(body().rfind("就诊日期： 2026年3月6日\r\n", 0), 0u) << body();
}

TEST_F(CaseReport, WithoutClinicNameTheTitleIsTheReportNameAlone) {
    set_setting("诊所机构信息", "诊所名称", "");
    add_patient(Patient());
    add_case(Case());
    print_visit();
    EXPECT_EQ(sent(1), "患者病例报告单");
}

TEST_F(CaseReport, EmptyTextsReachPrintReportAsNullPointers) {
    Patient p;
    p.phone = "";
    p.occupation = "";
    add_patient(p);
    add_case(Case());
    print_visit();
    // Empty phone and occupation reach the report as null pointers at positions 4 and 9, and
    // position 13 is null as well.
    ASSERT_EQ(report_calls(), 1);
    EXPECT_EQ(sent(4), std::nullopt);
    EXPECT_EQ(sent(9), std::nullopt);
    EXPECT_EQ(sent(13), std::nullopt);
    EXPECT_EQ(sent(2), "张三");
}

TEST_F(CaseReport, CancelSendsNothing) {
    add_patient(Patient());
    add_case(Case());
    // Both confirmations are shown, and neither answer sends anything.
    print_visit(kVisitText, services::MsgAnswer::Cancel);
    print_all(services::MsgAnswer::Cancel);
    EXPECT_EQ(report_calls(), 0);
    EXPECT_EQ(services.boxes.size(), 2u);
}

TEST_F(CaseReport, AMissingPatientEndsTheProgramAtOnce) {
    // Only a case is on file, so its key finds no patient; each way of printing shows the error
    // and then throws EndedAtOnce.
    add_case(Case());
    for (int index : {0, 1}) {
        services.boxes.clear();
        frame::app().current_patient_key = Case().key;
        EXPECT_THROW(cases::print_or_export_case_view(index, kVisitText, kPrintDate), EndedAtOnce);
        ASSERT_EQ(services.boxes.size(), 1u);
        EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("未找到个人数据！"), QStringLiteral("错误"), services::MsgIcon::Error));
    }
    services.boxes.clear();
    EXPECT_THROW(cases::print_or_export_selected_case(cases::SelectedCaseRow{Case().key, kVisitText}, kPrintDate, {}),
                 EndedAtOnce);
    EXPECT_EQ(services.box_texts(), QStringList{QStringLiteral("未找到个人数据！")});
    EXPECT_EQ(report_calls(), 0);
}

TEST_F(CaseReport, AVisitThatIsNotFoundSendsNothingAndSaysNothing) {
    add_patient(Patient());
    add_case(Case());
    // No confirmation is shown either, so the visit is looked up before the question is asked.
    print_visit("2026年3月6日9时31分");
    EXPECT_EQ(report_calls(), 0);
    EXPECT_TRUE(services.boxes.empty());
}

TEST_F(CaseReport, APatientWithoutCaseRecordsGetsAReportWithAnEmptyBody) {
    add_patient(Patient());
    // With no records the confirmation is still asked, and the body reaches the report as a null
    // pointer.
    print_all();
    EXPECT_EQ(services.boxes.size(), 1u);
    ASSERT_EQ(report_calls(), 1);
    EXPECT_EQ(sent(11), std::nullopt);
    EXPECT_EQ(sent(5), "详见病例年龄。");
}

TEST_F(CaseReport, SelectedCaseWithoutARowAsksForOneAndFocusesTheList) {
    int focused = 0;
    // Without a row, the callback that focuses the list runs once after the prompt.
    cases::print_or_export_selected_case(std::nullopt, kPrintDate, [&] { ++focused; });
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("请在列表中选择您要打印的病例。"), QStringLiteral("提示"), services::MsgIcon::Information));
    EXPECT_EQ(focused, 1);
    EXPECT_EQ(report_calls(), 0);
}

TEST_F(CaseReport, SelectedCaseSendsThatPatientsVisitAndKeepsItsKey) {
    add_patient(Patient());
    Patient other;
    other.name = "李四";
    other.key = "K2";
    add_patient(other);
    add_case(Case());
    Case others;
    others.key = "K2";
    others.number = "Y7";
    others.diagnosis = "胃炎";
    others.age = 51;
    add_case(others);
    int focused = 0;

    frame::app().current_patient_key = "before";
    services.answers.push_back(services::MsgAnswer::Cancel);
    // The selected row's key becomes the current patient even when the print is cancelled; the
    // focus callback runs only after a report is sent.
    cases::print_or_export_selected_case(cases::SelectedCaseRow{"K2", kVisitText}, kPrintDate, [&] { ++focused; });
    EXPECT_EQ(frame::app().current_patient_key, "K2");
    EXPECT_EQ(focused, 0);
    EXPECT_EQ(report_calls(), 0);

    services.answers.push_back(services::MsgAnswer::Ok);
    // The print date is passed through exactly as given, even when it is not a date.
    cases::print_or_export_selected_case(cases::SelectedCaseRow{"K2", kVisitText}, "自填日期", [&] { ++focused; });
    EXPECT_EQ(services.boxes.back().text, QStringLiteral("确定要打印患者“李四”吗？"));
    ASSERT_EQ(report_calls(), 1);
    EXPECT_EQ(focused, 1);
    EXPECT_EQ(sent(2), "李四");
    EXPECT_EQ(sent(5), "51");
    EXPECT_NE(body().find("【诊断】\r\n胃炎\r\n"), std::string::npos);
    EXPECT_EQ(sent(12), "自填日期");
}

TEST_F(CaseReport, SelectedCaseThatIsNotFoundSendsNothing) {
    add_patient(Patient());
    add_case(Case());
    int focused = 0;
    cases::print_or_export_selected_case(cases::SelectedCaseRow{Patient().key, "2027年1月1日"}, kPrintDate,
                                         [&] { ++focused; });
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_EQ(report_calls(), 0);
    EXPECT_EQ(focused, 0);
}

TEST_F(CaseReport, AReportLibraryThatCannotBeLoadedIsReportedNotFatal) {
    add_patient(Patient());
    add_case(Case());
    palvex::ReportLibrary missing(folder.path() + QStringLiteral("/libPalvex.so"));
    // The sender is replaced by one that loads a library from a path with no file. The first box
    // is the confirmation and the second the load error, and the program keeps running.
    cases::set_report_sender([&missing](const palvex::ReportTextPointers& t) { return missing.print_report(t); });
    print_visit();
    ASSERT_EQ(services.boxes.size(), 2u);
    EXPECT_TRUE(services.boxes[1].text.startsWith(QStringLiteral("无法加载打印组件libPalvex.so")))
        << services.boxes[1].text.toStdString();
    EXPECT_THAT(services.boxes[1], IsBox(::testing::_, QStringLiteral("错误"), services::MsgIcon::Error));
    EXPECT_FALSE(services.ended);
}

TEST(CaseReportTexts, PrintDateBoxTextAlwaysHasHourAndMinute) {
    // Unlike the visit text in the report, this form never drops zero parts: minutes are not
    // padded, and seconds are left out.
    const auto print_date_box_text = [](const common::DateTime& value) {
        return cases::date_box_text(value, cases::DateBoxForm::DateAndTime).toStdString();
    };
    EXPECT_EQ(print_date_box_text(common::DateTime::from_parts(2026, 3, 6, 9, 5, 59)), "2026年3月6日9时5分");
    EXPECT_EQ(print_date_box_text(common::DateTime::from_parts(2026, 12, 31, 0, 0, 0)), "2026年12月31日0时0分");
}

}  // namespace
