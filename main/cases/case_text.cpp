// The case text of the case view and the case information window, and the
// record look-ups they share with the case report.
#include "main/cases/case_text.h"

#include "records/records.h"
#include "main/frame/app_context.h"
#include "engine/settings_file.h"

namespace cases {

namespace pf = records::patient;
namespace cf = records::case_record;

// Reads patient and case records from the record engine into plain data, finds a patient by 病例号
// and a case by 病例号 plus visit time, and lists a patient's case records. It also writes the
// patient part and the case blocks of the text used by the case view and the case information
// window. The find functions leave the matching record current in its database. read_patient and
// read_case then read whatever record is current, so each must follow a successful find on the
// same database.
PatientData patient_from(const engine::RecordView& r) {
    PatientData p;
    p.姓名 = std::string(r.text(pf::姓名));
    p.性别 = r.integer(pf::性别);
    p.年龄 = r.integer(pf::年龄);
    p.名族 = std::string(r.text(pf::名族));
    p.婚姻状况 = r.integer(pf::婚姻状况);
    p.手机号 = std::string(r.text(pf::手机号));
    p.身份证号 = std::string(r.text(pf::身份证号));
    p.家庭住址 = std::string(r.text(pf::家庭住址));
    p.职业 = std::string(r.text(pf::职业));
    p.病例号 = std::string(r.text(pf::病例号));
    return p;
}

CaseData case_from(const engine::RecordView& r) {
    CaseData c;
    c.诊疗号 = std::string(r.text(cf::诊疗号));
    c.主诉 = std::string(r.text(cf::主诉));
    c.现病史 = std::string(r.text(cf::现病史));
    c.体格检查 = std::string(r.text(cf::体格检查));
    c.既往史 = std::string(r.text(cf::既往史));
    c.诊断 = std::string(r.text(cf::诊断));
    c.治疗原则 = std::string(r.text(cf::治疗原则));
    c.处方处置 = std::string(r.text(cf::处方处置));
    c.医生批注 = std::string(r.text(cf::医生批注));
    c.备注 = std::string(r.text(cf::备注));
    c.诊疗医师 = std::string(r.text(cf::诊疗医师));
    c.就诊日期 = r.date_time(cf::就诊日期);
    c.病例号 = std::string(r.text(cf::病例号));
    c.年龄 = r.integer(cf::年龄);
    return c;
}

// Reads the current record, whatever it is; a failing read is passed on as the failure.
common::Result<PatientData> read_patient(engine::Database& patients) {
    common::Result<engine::Record> record = patients.current_record();
    if (!record) return record.failure();
    return patient_from(*record);
}

common::Result<CaseData> read_case(engine::Database& cases) {
    common::Result<engine::Record> record = cases.current_record();
    if (!record) return record.failure();
    return case_from(*record);
}

// Moves to the first record before find_equal searches 病例号 for the key.
common::Result<bool> find_patient_record(engine::Database& patients, const std::string& key) {
    patients.go_to_first();
    return patients.find_equal(pf::病例号, key);
}

common::Result<bool> find_case_record(engine::Database& cases, const std::string& key,
                                      const common::DateTime& visit) {
    // Record number 0 stands for no match, so this relies on matching records having positive
    // numbers; only 就诊日期 is requested because the callback compares only that field.
    int found = 0;
    const common::Status read =
        cases.scan_equal(cf::病例号, key, {cf::就诊日期}, [&](int number, const engine::RecordView& r) {
            if (r.date_time(cf::就诊日期) != visit) return false;
            found = number;
            return true;
        });
    if (!read) return read.failure();
    if (found == 0) return false;
    // The database is moved to the match after the scan ends, so a following read_case reads that
    // record.
    cases.go_to(found);
    return true;
}

common::Result<std::vector<CaseOfPatient>> cases_of_patient(engine::Database& cases, const std::string& key) {
    std::vector<CaseOfPatient> found;
    // Collects each matching record number with its visit time; the callback returns false for
    // every record.
    const common::Status read = cases.scan_equal(cf::病例号, key, {cf::就诊日期}, [&](int number, const engine::RecordView& r) {
        found.push_back({number, r.date_time(cf::就诊日期)});
        return false;
    });
    if (!read) return read.failure();
    return found;
}

common::Status for_each_case_of_patient(engine::Database& cases, const std::string& key,
                                        const std::function<void(int, const CaseData&)>& visit) {
    // Requests fields 1 to field_count because case_from reads all of them; for example, a
    // field_count of 3 gives the list {1, 2, 3}.
    std::vector<int> every_field(cf::field_count);
    for (int f = 1; f <= cf::field_count; ++f) every_field[static_cast<std::size_t>(f - 1)] = f;
    return cases.scan_equal(cf::病例号, key, every_field, [&](int number, const engine::RecordView& r) {
        visit(number, case_from(r));
        return false;
    });
}

// Values 0 to 3 have names; any other number, including a negative one, gives 其他.
std::string marital_status_text(int32_t value) {
    switch (value) {
        case 0: return "未婚";
        case 1: return "已婚";
        case 2: return "离异";
        case 3: return "丧偶";
        default: return "其他";
    }
}

// Only 0 gives 男; every other value gives 女.
std::string sex_text(int32_t value) { return value == 0 ? "男" : "女"; }

std::string clinic_short_name() {
    return engine::read_setting(frame::app().resource_folder + "mervo_setting.ini", "诊所机构信息", "诊所简称");
}

// Every line ends in CRLF. age_caption only picks the caption for the same patient age, so an age
// of 30 gives "患者当前年龄：30" or "年龄：30".
std::string case_patient_part(const PatientData& p, const std::string& clinic_short_name, AgeCaption age_caption) {
    std::string t;
    t += clinic_short_name + "患者病例信息\r\n";
    t += "患者个人信息：\r\n";
    t += "\r\n";
    t += "姓名：" + p.姓名 + "\r\n";
    t += "性别：" + sex_text(p.性别) + "\r\n";
    t += (age_caption == AgeCaption::CurrentAge ? "患者当前年龄：" : "年龄：") + std::to_string(p.年龄) + "\r\n";
    t += "名族：" + p.名族 + "\r\n";
    t += "婚姻状况：" + marital_status_text(p.婚姻状况) + "\r\n";
    t += "手机号：" + p.手机号 + "\r\n";
    t += "身份证号：" + p.身份证号 + "\r\n";
    t += "家庭住址：" + p.家庭住址 + "\r\n";
    t += "职业：" + p.职业 + "\r\n";
    t += "\r\n";
    t += "患者病例信息\r\n";
    return t;
}

// Every section is written even when its value is empty, unlike the report body. AfterPhysician
// ends the block right after the physician's name with no line break, while EmptyLine adds two
// CRLFs so that blocks can be joined.
std::string case_block(const CaseData& c, BlockEnd end) {
    std::string t;
    t += "诊疗号：" + c.诊疗号 + "\r\n";
    t += "就诊日期：" + common::date_time_text(c.就诊日期) + "\r\n";
    t += "病例登记年龄：" + std::to_string(c.年龄) + "\r\n";
    const auto section = [&t](const char* caption, const std::string& value) {
        t += caption;
        t += "\r\n" + value + "\r\n";
    };
    section("主诉：", c.主诉);
    section("现病史：", c.现病史);
    section("体格检查：", c.体格检查);
    section("既往史：", c.既往史);
    section("诊断：", c.诊断);
    section("治疗原则：", c.治疗原则);
    section("处方/处置：", c.处方处置);
    section("医生批注：", c.医生批注);
    section("备注：", c.备注);
    t += "诊疗医师：\r\n" + c.诊疗医师;
    if (end == BlockEnd::EmptyLine) t += "\r\n\r\n";
    return t;
}

}  // namespace cases
