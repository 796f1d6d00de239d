/*
 * Gives every case-view test a program folder in which the patient and case databases are created
 * empty and opened under the aliases 数据1 and 数据2, together with a settings file holding the print
 * defaults plus the clinic name keys, and scripted services. SetUp sends every case report through
 * PrintReport of the library named by CASE_VIEW_FAKE_PALVEX. It then opens that library again with
 * dlopen to reach its FakeLastText and FakeCalls exports, and keeps the call count at the end of
 * SetUp as the baseline for report_calls. The helpers add rows in the column order of the record
 * layouts and read back case numbers record by record. TearDown clears the sender before it closes
 * the handle.
 */
#pragma once
// The patient and case databases of a private program folder open under 数据1
// and 数据2, a settings file with the print-content defaults and the clinic's
// names, scripted services, and PrintReport of a stand-in library that
// records what it was given.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <optional>
#include <string>
#include <vector>

#include "main/cases/case_report.h"
#include "records/records.h"
#include "records/settings_defaults.h"
#include "main/frame/app_context.h"
#include "main/frame/hooks.h"
#include "report/palvex_loader.h"
#include "engine/record_db.h"
#include "engine/settings_file.h"
#include "ui/window_base.h"
#include "tests/support/program_fixture.h"
#include "tests/support/scripted_services.h"

namespace casetest {

// Default patient row. Its key equals Case::key, so a default patient and a default case belong
// together; tests change the key to make rows for another patient.
struct Patient {
    std::string name = "张三";
    int sex = 0;
    int age = 40;
    std::string nation = "汉族";
    int marital = 1;
    std::string phone = "13800000001";
    std::string id_number = "110101198601011234";
    std::string address = "北京市东城区";
    std::string occupation = "教师";
    std::string key = "2026-3-6-9-30-012345";
};

// Default case row. Its key and its age of 40 match the default Patient; visit is the time that
// the info-window fixture selects.
struct Case {
    std::string number = "Z1";
    std::string complaint = "头痛";
    std::string history = "三天";
    std::string examination = "体温正常";
    std::string past = "无";
    std::string diagnosis = "感冒";
    std::string principle = "休息";
    std::string prescription = "感冒药";
    std::string note = "";
    std::string remark = "";
    std::string physician = "李医生";
    common::DateTime visit = common::DateTime::from_parts(2026, 3, 6, 9, 30, 0);
    std::string key = "2026-3-6-9-30-012345";
    int age = 40;
};

// A function-local static, so one ReportLibrary object is created on first use and lives across
// all tests in the process. SetUp loads it again for each test.
inline palvex::ReportLibrary& fake_report_library() {
    static palvex::ReportLibrary library(QStringLiteral(CASE_VIEW_FAKE_PALVEX));
    return library;
}

class CaseTest : public testing_support::ProgramFixture {
protected:
    void SetUp() override {
        // ASSERT_NO_FATAL_FAILURE ends this SetUp when the base SetUp already failed, so nothing
        // is built in a folder that was only half prepared.
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        set_program_folders();
        make_folders({"病例数据", "资源数据"});
        auto& a = frame::app();
        // The clinic name keys are written after the defaults file, so the defaults cannot
        // overwrite them.
        a.settings_ini_path = records::write_default_print_settings(a.resource_folder);
        set_setting("诊所机构信息", "诊所名称", "康宁诊所");
        set_setting("诊所机构信息", "诊所简称", "康宁");
        const std::string patients_path = a.case_data_folder + "个人信息.edb";
        const std::string cases_path = a.case_data_folder + "病例信息.edb";
        // Both databases are created empty from the record layouts, then opened under the aliases
        // that the case code reads. add_patient and add_case depend on the column order of these
        // layouts.
        ASSERT_TRUE(engine::Database::create(patients_path, records::patient_layout()));
        ASSERT_TRUE(engine::Database::create(cases_path, records::case_record_layout()));
        ASSERT_TRUE(engine::databases().open(patients_path, "数据1", "pw"));
        ASSERT_TRUE(engine::databases().open(cases_path, "数据2", "pw"));

        ASSERT_TRUE(fake_report_library().load());
        // The sender is installed for the whole program, so every print in the test passes its
        // text pointers to the loaded library's PrintReport.
        cases::set_report_sender([](const palvex::ReportTextPointers& texts) {
            return fake_report_library().print_report(texts);
        });
        // A second handle to the same library exposes FakeLastText and FakeCalls, which the tests
        // read to see what PrintReport was given. RTLD_NOW resolves every symbol at once, so a
        // missing export shows up here rather than at the first call.
        fake_ = dlopen(CASE_VIEW_FAKE_PALVEX, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(fake_, nullptr);
        fake_text_ = reinterpret_cast<const char* (*)(int)>(dlsym(fake_, "FakeLastText"));
        fake_calls_ = reinterpret_cast<int (*)()>(dlsym(fake_, "FakeCalls"));
        ASSERT_TRUE(fake_text_ && fake_calls_);
        // Calls can pile up in the one loaded library across tests, so the count at this point
        // becomes the zero for report_calls.
        calls_before_ = fake_calls_();
    }

    void TearDown() override {
        // The sender is cleared first, so nothing that runs after the test still prints through
        // this test's setup.
        cases::set_report_sender({});
        if (fake_) dlclose(fake_);
        ProgramFixture::TearDown();
    }

    std::string settings_path() const { return frame::app().resource_folder + "mervo_setting.ini"; }
    // ASSERT inside a void helper returns only from the helper; the test itself goes on after a
    // failed write.
    void set_setting(const std::string& section, const std::string& key, const std::string& value) {
        ASSERT_TRUE(engine::write_setting(settings_path(), section, key, value));
    }
    void set_print(const std::string& key, const std::string& value) { set_setting("打印内容", key, value); }
    // A missing key and an empty one read alike.
    void clear_print(const std::string& key) { set_print(key, ""); }

    engine::Database* patients() { return engine::databases().get("数据1"); }
    engine::Database* cases_db() { return engine::databases().get("数据2"); }

    // The values follow the column order of patient_layout. The final empty string fills the last
    // column.
    void add_patient(const Patient& p) {
        ASSERT_TRUE(patients()->add_record({p.name, p.sex, p.age, p.nation, p.marital, p.phone, p.id_number,
                                            p.address, p.occupation, p.key, std::string()}));
    }
    // The values follow case_record_layout: the visit is stored as a DateTime and the registration
    // age, an int, comes last.
    void add_case(const Case& c) {
        ASSERT_TRUE(cases_db()->add_record({c.number, c.complaint, c.history, c.examination, c.past, c.diagnosis,
                                            c.principle, c.prescription, c.note, c.remark, c.physician, c.visit,
                                            c.key, c.age}));
    }
    int case_count() { return cases_db()->record_count().value(); }
    // Records are numbered from 1. go_to moves the current record before each read, so afterwards
    // the database is left on the last record.
    std::vector<std::string> case_numbers() {
        std::vector<std::string> numbers;
        for (int i = 1; i <= cases_db()->record_count().value(); ++i) {
            cases_db()->go_to(i);
            numbers.push_back(cases_db()->read_text(records::case_record::诊疗号).value());
        }
        return numbers;
    }

    // Calls of PrintReport since the test began.
    int report_calls() const { return fake_calls_() - calls_before_; }
    // Position 1 .. 13 of the last call; nullopt for a null pointer.
    std::optional<std::string> sent(int position) const {
        // FakeLastText takes a zero-based index, so position 1 maps to 0 and position 13 maps to
        // 12.
        const char* text = fake_text_(position - 1);
        return text ? std::optional<std::string>(text) : std::nullopt;
    }

    testing_support::ScriptedServices services;

private:
    // Stays null when SetUp fails before dlopen; TearDown checks it before dlclose.
    void* fake_ = nullptr;
    const char* (*fake_text_)(int) = nullptr;
    int (*fake_calls_)() = nullptr;
    int calls_before_ = 0;
};

}  // namespace casetest
