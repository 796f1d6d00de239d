#pragma once
// The case report: the thirteen texts handed to the report library's
// PrintReport, their composition for one visit or for all case records of a
// patient, the confirmation and the sending. Two buttons use it: 打印/导出 of
// 窗口_病例查看 (print_or_export_case_view) and 打印/导出选中病例 of
// 窗口_病例高级查询 (print_or_export_selected_case).
//
// Texts are UTF-8 in memory, which is what PrintReport takes; an empty text
// reaches it as a null pointer (so the thirteenth always does).
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "common/datetime.h"
#include "common/result.h"
#include "main/cases/case_text.h"
#include "report/palvex_loader.h"

class QWidget;

namespace cases {

inline constexpr int kCaseReportTextCount = 13;

// The thirteen report texts, in the order PrintReport takes them.
struct CaseReportTexts {
    std::string title;           // 1: 诊所名称 + "患者病例报告单"
    std::string name;            // 2: 姓名
    std::string sex;             // 3: "男" / "女"
    std::string mobile;          // 4: 手机号
    std::string age;             // 5: the visit's age, or "详见病例年龄。" for all records
    std::string id_number;       // 6: 身份证号
    std::string nationality;     // 7: 名族
    std::string address;         // 8: 家庭住址
    std::string occupation;      // 9: 职业
    std::string marital_status;  // 10: "未婚" / "已婚" / "离异" / "丧偶" / "其他"
    std::string body;            // 11: the case body
    std::string print_date;      // 12: the print-date box's text, unchanged
    std::string last;            // 13: always empty
    // Not one of the thirteen: the patient's 病历号 (PatientKey), which the
    // report library prints in the running header of the report's pages.
    std::string patient_key;

    // Pointers into this object's texts for PrintReport (valid while it
    // lives unchanged); an empty text gives a null pointer.
    palvex::ReportTextPointers pointers() const;
};

// The age text of the all-records report.
inline constexpr char kAllRecordsAgeText[] = "详见病例年龄。";

// The report title: 诊所名称 of section 诊所机构信息 (empty when missing)
// followed by "患者病例报告单".
std::string report_title();

// Positions 2, 3, 4, 6, 7, 8, 9 and 10 from the patient record.
void fill_report_patient_texts(CaseReportTexts& texts, const PatientData& patient);

// Which entries a case record contributes to the body: one visit gives the
// visit line and the sections (no 诊疗号 line, no age line); all records
// give the 诊疗号 line, the visit line, the "就诊年龄：" line and the sections
// for every case record.
enum class ReportScope { OneVisit, AllRecords };

// Appends the entries of one case record to the body. The print switches of
// section 打印内容 are read from the settings file as each entry is
// considered; a switch is on only when it is exactly "1".
void append_report_case_entries(std::string& body, const CaseData& record, ReportScope scope);

// The outcome of composing a report from the databases 数据1 and 数据2.
enum class ComposeResult {
    Composed,        // texts are complete
    PatientMissing,  // no PatientRecord of the key
    CaseMissing,     // (one visit) no CaseRecord of the key at that visit
    Unreadable,      // a file could not be read: see failure
};
struct ReportComposition {
    ComposeResult result = ComposeResult::Composed;
    CaseReportTexts texts;
    common::Failure failure;  // when Unreadable
};

// The report of one visit of the patient `key`: the first case record of the
// patient whose 就诊日期 equals `visit`. Leaves 数据2 current once the
// patient was found.
ReportComposition compose_one_visit_report(const std::string& key, const common::DateTime& visit,
                                           const std::string& print_date);
// The report of all case records of the patient `key`, in record-number order
// (a patient without case records gives an empty body). Leaves 数据2 current
// once the patient was found.
ReportComposition compose_all_records_report(const std::string& key, const std::string& print_date);

// "确定要打印患者“" + name + "”吗？"
std::string report_confirmation_text(const std::string& name);

// Asks the confirmation (titled "提示", OK and Cancel, question icon); on OK
// calls PrintReport once with the texts (the report library gets the
// patient's 病历号 for its page header just before). True when the user answered OK. A
// report library that cannot be loaded shows its error text titled "错误"
// (error icon); nothing else is shown after a call.
bool confirm_and_send_report(const CaseReportTexts& texts, QWidget* parent = nullptr);

// The function that hands the texts to the report library. By default
// palvex::program_report_library().print_report; tests replace it. An empty
// function restores the default.
using ReportSender = std::function<palvex::ReportCall(const palvex::ReportTextPointers&)>;
void set_report_sender(ReportSender sender);

// 打印/导出 of 窗口_病例查看 for the patient current_patient_key:
// date_index is the selection index of 组合框_日期 (0 "全部病例记录": one
// report of all case records; any other index: the visit whose date-time text
// is date_item_text), print_date_text the content of 编辑框_打印日期. A
// missing patient record shows "未找到个人数据！" and ends the program at once;
// a visit that is not found sends nothing and shows nothing. Changes no focus.
void print_or_export_case_view(int date_index, const std::string& date_item_text,
                               const std::string& print_date_text, QWidget* parent = nullptr);

// The selected row of 列表框_病例信息 of 窗口_病例高级查询.
struct SelectedCaseRow {
    std::string patient_key;  // the column "病历号"
    std::string visit_text;   // the column "就诊日期" (a date-time text)
};

// 打印/导出选中病例 of 窗口_病例高级查询.
// row: the selected row, nullopt when none is selected ("请在列表中选择您要
// 打印的病例。" titled "提示", then focus_result_list). Otherwise sets
// current_patient_key to the row's key (kept also when the user cancels),
// composes the report of that visit and, after the confirmation, sends it and
// then calls focus_result_list; after Cancel the focus stays. A missing
// patient record shows "未找到个人数据！" and ends the program at once; a case
// record that is not found sends nothing and shows nothing.
// focus_result_list gives the focus to 列表框_病例信息 (may be empty).
void print_or_export_selected_case(const std::optional<SelectedCaseRow>& row, const std::string& print_date_text,
                                   const std::function<void()>& focus_result_list, QWidget* parent = nullptr);

}  // namespace cases
