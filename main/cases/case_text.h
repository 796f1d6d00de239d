#pragma once
// The case text of 窗口_病例查看 and 窗口_病例信息: the patient's particulars
// (the patient part) followed by case blocks, every line ending in "\r\n".
// Also the record look-ups that the case view, the case information and the
// case report share. Texts are UTF-8, as stored in the records.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "common/result.h"
#include "engine/record_db.h"

namespace cases {

// The fields of one PatientRecord (数据1) as stored.
struct PatientData {
    std::string 姓名;
    int32_t 性别 = 0;       // 0 male, anything else female
    int32_t 年龄 = 0;
    std::string 名族;
    int32_t 婚姻状况 = 0;   // 0 未婚, 1 已婚, 2 离异, 3 丧偶, other 其他
    std::string 手机号;
    std::string 身份证号;
    std::string 家庭住址;
    std::string 职业;
    std::string 病例号;     // the PatientKey
};

// The fields of one CaseRecord (数据2) as stored.
struct CaseData {
    std::string 诊疗号;
    std::string 主诉;
    std::string 现病史;
    std::string 体格检查;
    std::string 既往史;
    std::string 诊断;
    std::string 治疗原则;
    std::string 处方处置;
    std::string 医生批注;
    std::string 备注;
    std::string 诊疗医师;
    common::DateTime 就诊日期;
    std::string 病例号;     // the PatientKey of its patient
    int32_t 年龄 = 0;       // the age at the visit
};

// The fields of a record of a patient / case database, and of the current
// record (a failure when the file could not be read).
PatientData patient_from(const engine::RecordView& record);
CaseData case_from(const engine::RecordView& record);
common::Result<PatientData> read_patient(engine::Database& patients);
common::Result<CaseData> read_case(engine::Database& cases);

// Goes to the first record of 数据1-like `patients` and finds the first record
// whose 病例号 equals key byte for byte (through the index of 病例号); it
// becomes current. False when none.
common::Result<bool> find_patient_record(engine::Database& patients, const std::string& key);

// Finds the first case record of the patient `key` whose 就诊日期 equals
// `visit` exactly; it becomes current. False (current record unspecified)
// when none.
common::Result<bool> find_case_record(engine::Database& cases, const std::string& key,
                                      const common::DateTime& visit);

// A case record of a patient: where it lies in 数据2 and its visit.
struct CaseOfPatient {
    int record_no = 0;
    common::DateTime visit;
};
// The case records of the patient `key` in record-number order (the order in
// which they were added), found through the index of 病例号, reading only
// the key and the visit of each. The current record does not move.
common::Result<std::vector<CaseOfPatient>> cases_of_patient(engine::Database& cases, const std::string& key);

// Calls visit(record_number, case) for every case record of the patient
// `key`, in record-number order, reading only his records. The current
// record does not move.
common::Status for_each_case_of_patient(engine::Database& cases, const std::string& key,
                                        const std::function<void(int, const CaseData&)>& visit);

// "婚姻状况" as its text: "未婚", "已婚", "离异", "丧偶", any other value "其他".
std::string marital_status_text(int32_t value);
// "男" for 0, "女" for any other value.
std::string sex_text(int32_t value);

// Line 6 of the patient part: "患者当前年龄：" (all records of the patient, and
// the case information window) or "年龄：" (one visit in the case view).
enum class AgeCaption { CurrentAge, Age };

// The value of 诊所简称 in section 诊所机构信息 of the settings file (empty
// when missing).
std::string clinic_short_name();

// The patient part, fourteen lines each ending in "\r\n": the clinic's short
// name directly followed by "患者病例信息", "患者个人信息：", an empty line,
// 姓名, 性别, the age line, 名族, 婚姻状况, 手机号, 身份证号, 家庭住址, 职业,
// an empty line and "患者病例信息".
std::string case_patient_part(const PatientData& patient, const std::string& clinic_short_name,
                              AgeCaption age_caption);

// How a case block ends: the case view ends it with "\r\n" after the
// physician and an empty line; the case information window ends it with the
// physician's name itself (no line break, no empty line).
enum class BlockEnd { EmptyLine, AfterPhysician };

// One case block: 诊疗号, 就诊日期 (date-time text), 病例登记年龄, then the
// captioned sections 主诉 .. 诊疗医师, each caption and value on lines of
// their own. Memo values keep their own line breaks.
std::string case_block(const CaseData& record, BlockEnd end = BlockEnd::EmptyLine);

}  // namespace cases
