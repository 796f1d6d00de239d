// The case report: composition of the thirteen texts, confirmation and the
// call of PrintReport through the report library loader.
#include "main/cases/case_report.h"

#include <QString>
#include <utility>

#include "records/records.h"
#include "main/frame/app_context.h"
#include "engine/record_db.h"
#include "services/services.h"
#include "engine/settings_file.h"

namespace cases {

namespace {

// Composes the thirteen report texts for one visit or for all case records of a patient, asks the
// user to confirm, and hands pointers to those texts to the report sender. Both entry points
// compose the patient positions through compose_patient_texts and then search the case database.
// They then map the ComposeResult to an error message, a program end, silence or the confirmation.
// Print switches and titles come from section 打印内容 of mervo_setting.ini in the resource folder,
// read through engine::read_setting at each lookup. The sender is a function-local static that,
// while empty, selects the report library.
std::string settings_path() { return frame::app().resource_folder + "mervo_setting.ini"; }

std::string print_setting(const char* key) { return engine::read_setting(settings_path(), "打印内容", key); }

// Only the exact text "1" turns a switch on; "0", an empty value or anything else leaves the entry
// out.
bool switch_on(const char* key) { return print_setting(key) == "1"; }

// Created on first use and shared by set_report_sender and confirm_and_send_report; it starts
// empty, which makes confirm_and_send_report call the report library.
ReportSender& report_sender() {
    static ReportSender sender;
    return sender;
}

// 数据1 made current and the patient found in it; null when it is not there.
engine::Database* current_patients() {
    engine::databases().set_current(records::patients_alias);
    return engine::databases().get(records::patients_alias);
}

engine::Database* current_cases() {
    engine::databases().set_current(records::cases_alias);
    return engine::databases().get(records::cases_alias);
}

// Positions 2 .. 10 (without 5) of the patient `key`; false when the patient
// record is missing.
common::Result<bool> compose_patient_texts(CaseReportTexts& texts, const std::string& key) {
    // An absent patient database gives false, the same as a missing record, so callers report
    // PatientMissing for both.
    engine::Database* patients = current_patients();
    if (patients == nullptr) return false;
    const common::Result<bool> found = find_patient_record(*patients, key);
    if (!found.ok() || !*found) return found;
    const common::Result<PatientData> patient = read_patient(*patients);
    if (!patient) return patient.failure();
    fill_report_patient_texts(texts, *patient);
    // The key is kept outside the thirteen texts so the default sender can pass it to print_report
    // on its own.
    texts.patient_key = key;
    return true;
}

// The composition of a file that could not be read.
ReportComposition unreadable(const common::Failure& failure) {
    ReportComposition out;
    out.result = ComposeResult::Unreadable;
    out.failure = failure;
    return out;
}

// A routine that failed to find the patient: the message, then the program
// ends at once.
void end_for_missing_patient(QWidget* parent) {
    services::current().message_box(QStringLiteral("未找到个人数据！"), QStringLiteral("错误"), services::MsgIcon::Error,
                               services::MsgButtons::Ok, parent);
    services::current().end_at_once();
}

}  // namespace

// fields[i] is position i+1 of the header's list, so the array order must match PrintReport's
// parameter order. Nothing in this file ever fills last, so position 13 always reaches the library
// as null.
palvex::ReportTextPointers CaseReportTexts::pointers() const {
    const std::string* fields[kCaseReportTextCount] = {&title,      &name,       &sex,        &mobile,
                                                       &age,        &id_number,  &nationality, &address,
                                                       &occupation, &marital_status, &body,    &print_date,
                                                       &last};
    palvex::ReportTextPointers pointers{};
    for (int i = 0; i < kCaseReportTextCount; ++i)
        pointers[size_t(i)] = fields[i]->empty() ? nullptr : fields[i]->c_str();
    return pointers;
}

std::string report_title() {
    // A clinic name X gives "X患者病例报告单"; an empty name leaves just the suffix.
    return engine::read_setting(settings_path(), "诊所机构信息", "诊所名称") + "患者病例报告单";
}

void fill_report_patient_texts(CaseReportTexts& texts, const PatientData& patient) {
    texts.name = patient.姓名;
    texts.sex = sex_text(patient.性别);
    texts.mobile = patient.手机号;
    texts.id_number = patient.身份证号;
    texts.nationality = patient.名族;
    texts.address = patient.家庭住址;
    texts.occupation = patient.职业;
    texts.marital_status = marital_status_text(patient.婚姻状况);
}

void append_report_case_entries(std::string& body, const CaseData& c, ReportScope scope) {
    // Each switch is read when its entry is reached. In the all-records scope with 诊疗号 on, a
    // record whose 诊疗号 is "12" starts with "诊疗号： 12" and CRLF. The age line has no switch and is
    // written for every all-records entry.
    const bool all = scope == ReportScope::AllRecords;
    if (all && switch_on("诊疗号")) body += "诊疗号： " + c.诊疗号 + "\r\n";
    if (switch_on("就诊日期")) body += "就诊日期： " + common::date_time_text(c.就诊日期) + "\r\n";
    if (all) body += "就诊年龄：" + std::to_string(c.年龄) + "\r\n";
    // Writes the title line, then the value followed by CRLF; both are skipped when the switch is
    // off or the value is empty, so an empty field leaves no bare heading.
    const auto section = [&body](const char* key, const char* title, const std::string& value) {
        if (!switch_on(key) || value.empty()) return;
        body += title;
        body += "\r\n" + value + "\r\n";
    };
    section("主诉", "【主诉】", c.主诉);
    section("现病史", "【现病史】", c.现病史);
    section("体格检查", "【体格检查】", c.体格检查);
    section("既往史", "【既往史】", c.既往史);
    section("诊断", "【诊断】", c.诊断);
    section("治疗原则", "【治疗原则】", c.治疗原则);
    // The switch key is 处方, the field is 处方处置, and the heading text comes from the 处方处治标题 setting
    // rather than being fixed.
    if (switch_on("处方") && !c.处方处置.empty()) body += print_setting("处方处治标题") + "\r\n" + c.处方处置 + "\r\n";
    section("医生批注", "【医生批注】", c.医生批注);
    if (switch_on("备注") && !c.备注.empty()) {
        // Only the value "0" of 备注标题类型 adds the 【备注】 heading; any other value writes the remark
        // with no heading.
        if (print_setting("备注标题类型") == "0") body += "【备注】\r\n";
        body += c.备注 + "\r\n";
    }
    // The trailing empty line separates consecutive records in the all-records body.
    if (switch_on("诊疗医师")) body += "诊疗医师： " + c.诊疗医师 + "\r\n\r\n";
}

ReportComposition compose_one_visit_report(const std::string& key, const common::DateTime& visit,
                                           const std::string& print_date) {
    ReportComposition out;
    out.texts.title = report_title();
    const common::Result<bool> patient = compose_patient_texts(out.texts, key);
    // Every early return carries the texts composed so far; callers use texts only when the result
    // is Composed.
    if (!patient.ok()) return unreadable(patient.failure());
    if (!*patient) {
        out.result = ComposeResult::PatientMissing;
        return out;
    }
    engine::Database* cases = current_cases();
    // A missing case database counts as a visit that was not found, giving CaseMissing rather than
    // Unreadable.
    const common::Result<bool> found = cases != nullptr ? find_case_record(*cases, key, visit) : false;
    if (!found.ok()) return unreadable(found.failure());
    if (!*found) {
        out.result = ComposeResult::CaseMissing;
        return out;
    }
    const common::Result<CaseData> record = read_case(*cases);
    if (!record) return unreadable(record.failure());
    // Position 5 takes the age stored with this visit's case record, not the patient's current
    // age.
    out.texts.age = std::to_string(record->年龄);
    append_report_case_entries(out.texts.body, *record, ReportScope::OneVisit);
    out.texts.print_date = print_date;
    return out;
}

ReportComposition compose_all_records_report(const std::string& key, const std::string& print_date) {
    ReportComposition out;
    out.texts.title = report_title();
    const common::Result<bool> patient = compose_patient_texts(out.texts, key);
    if (!patient.ok()) return unreadable(patient.failure());
    if (!*patient) {
        out.result = ComposeResult::PatientMissing;
        return out;
    }
    out.texts.age = kAllRecordsAgeText;
    // Without a case database the body stays empty and the report is still Composed.
    if (engine::Database* cases = current_cases()) {
        // The record number is unused; each matching record appends its entries to the same body
        // in scan order.
        const common::Status read = for_each_case_of_patient(*cases, key, [&](int, const CaseData& record) {
            append_report_case_entries(out.texts.body, record, ReportScope::AllRecords);
        });
        if (!read) return unreadable(read.failure());
    }
    out.texts.print_date = print_date;
    return out;
}

std::string report_confirmation_text(const std::string& name) { return "确定要打印患者“" + name + "”吗？"; }

bool confirm_and_send_report(const CaseReportTexts& texts, QWidget* parent) {
    const services::MsgAnswer answer =
        services::current().message_box(QString::fromStdString(report_confirmation_text(texts.name)),
                                   QStringLiteral("提示"), services::MsgIcon::Question, services::MsgButtons::OkCancel, parent);
    // Any answer other than OK sends nothing and returns false.
    if (answer != services::MsgAnswer::Ok) return false;
    const palvex::ReportTextPointers pointers = texts.pointers();
    // An installed sender receives only the pointers; the default path also passes the patient
    // key, or nullptr when it is empty.
    const palvex::ReportCall call = report_sender()
                                        ? report_sender()(pointers)
                                        : palvex::program_report_library().print_report(
                                              pointers, texts.patient_key.empty() ? nullptr : texts.patient_key.c_str());
    // After a failed call the function still returns true: the result reports whether the user
    // accepted the question, not whether printing happened.
    if (!call.called)
        services::current().message_box(call.error, QStringLiteral("错误"), services::MsgIcon::Error, services::MsgButtons::Ok,
                                   parent);
    return true;
}

void set_report_sender(ReportSender sender) { report_sender() = std::move(sender); }

void print_or_export_case_view(int date_index, const std::string& date_item_text,
                               const std::string& print_date_text, QWidget* parent) {
    const std::string key = frame::app().current_patient_key;
    // Index 0 is the all-records item; any other index turns the item's date-time text into the
    // visit to look up.
    const ReportComposition composed =
        date_index == 0 ? compose_all_records_report(key, print_date_text)
                        : compose_one_visit_report(key, common::parse_date_time(date_item_text), print_date_text);
    if (composed.result == ComposeResult::Unreadable)
        return records::show_error(records::read_failure_message(composed.failure), parent);
    if (composed.result == ComposeResult::PatientMissing) return end_for_missing_patient(parent);
    if (composed.result == ComposeResult::CaseMissing) return;
    confirm_and_send_report(composed.texts, parent);
}

void print_or_export_selected_case(const std::optional<SelectedCaseRow>& row, const std::string& print_date_text,
                                   const std::function<void()>& focus_result_list, QWidget* parent) {
    if (!row) {
        services::current().message_box(QStringLiteral("请在列表中选择您要打印的病例。"), QStringLiteral("提示"),
                                   services::MsgIcon::Information, services::MsgButtons::Ok, parent);
        if (focus_result_list) focus_result_list();
        return;
    }
    // The key is stored before composing and stays changed however the rest ends, including
    // Cancel.
    frame::app().current_patient_key = row->patient_key;
    const ReportComposition composed = compose_one_visit_report(
        row->patient_key, common::parse_date_time(row->visit_text), print_date_text);
    if (composed.result == ComposeResult::Unreadable)
        return records::show_error(records::read_failure_message(composed.failure), parent);
    if (composed.result == ComposeResult::PatientMissing) return end_for_missing_patient(parent);
    if (composed.result == ComposeResult::CaseMissing) return;
    // The focus returns to the list only after the user answered OK.
    if (confirm_and_send_report(composed.texts, parent) && focus_result_list) focus_result_list();
}

}  // namespace cases
