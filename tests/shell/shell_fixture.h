/*
 * Builds each shell test's world: a private program folder with its subfolders, and new patient
 * and case databases created with their record layouts and opened as 数据1 and 数据2 before the
 * MainWindow is made. Helpers add patients and case records directly to the databases, bypassing
 * the window. They also read back the key field of every record in record order, so tests can
 * check the databases apart from the list. The list helpers work on the window's 列表框_患者信息, and
 * TearDown destroys the window before the program fixture's own teardown.
 */
#pragma once
// A main window over a private program folder, with scripted services and the
// patient and case databases open under 数据1 and 数据2.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTreeView>
#include <memory>
#include <string>
#include <vector>

#include "records/records.h"
#include "main/frame/app_context.h"
#include "main/frame/hooks.h"
#include "main/shell/main_window.h"
#include "engine/record_db.h"
#include "ui/window_base.h"
#include "tests/support/item_views.h"
#include "tests/support/program_fixture.h"
#include "tests/support/scripted_services.h"

namespace shelltest {

// Defaults fill whatever a test leaves out. add_patient writes the fields in record order from
// field 1: name, sex, age, nation, marital, phone, id_number, address, occupation, key and
// diagnosis, which puts the key at field 10.
struct Patient {
    std::string name;
    std::string phone;
    std::string key;
    int sex = 0;
    int age = 30;
    int marital = 1;
    std::string diagnosis;
    std::string nation = "汉族";
    std::string id_number = "110101199001011234";
    std::string address = "北京市东城区";
    std::string occupation = "教师";
};

class ShellTest : public testing_support::ProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        // The database paths below are built from frame::app() folders, so those folders are set
        // first.
        set_program_folders();
        // The case file lies in a folder of its own, so a test can take it away alone.
        make_folders({"病例数据", "资源数据", "快捷短语", "cases"});
        patients_path = frame::app().case_data_folder + "个人信息.edb";
        cases_path = folder.path().toStdString() + "/cases/病例信息.edb";
        // Each file is created empty with its layout and only then opened under the password pw.
        ASSERT_TRUE(engine::Database::create(patients_path, records::patient_layout()));
        ASSERT_TRUE(engine::Database::create(cases_path, records::case_record_layout()));
        open_databases();
        window = std::make_unique<shell::MainWindow>();
    }

    void TearDown() override {
        // The window is released first, while the databases and folders it may still use exist.
        window.reset();
        ProgramFixture::TearDown();
    }

    void open_databases() {
        ASSERT_TRUE(engine::databases().open(patients_path, "数据1", "pw"));
        ASSERT_TRUE(engine::databases().open(cases_path, "数据2", "pw"));
    }

    engine::Database* patients() { return engine::databases().get("数据1"); }
    engine::Database* cases() { return engine::databases().get("数据2"); }

    void add_patient(const Patient& p) {
        ASSERT_TRUE(patients()->add_record({p.name, p.sex, p.age, p.nation, p.marital, p.phone, p.id_number,
                                            p.address, p.occupation, p.key, p.diagnosis}));
    }
    // A patient with a name, a phone number and a key made from the number.
    void add_patients(int count) {
        std::vector<std::vector<engine::Value>> rows;
        // Record i gets the name 患者i, a phone made of 1380000 and i padded to four digits (i = 7
        // gives 13800000007), and the key 2026-3-6-9-30-0 followed by i.
        for (int i = 1; i <= count; ++i) {
            const std::string n = std::to_string(i);
            rows.push_back({"患者" + n, 0, 30, std::string("汉族"), 1, "1380000" + std::string(4 - n.size(), '0') + n,
                            std::string(), std::string(), std::string(), "2026-3-6-9-30-0" + n, std::string()});
        }
        // All rows go in with one call.
        ASSERT_TRUE(patients()->add_records(rows));
    }
    void add_case(const std::string& key, const std::string& complaint) {
        // Fields count from 1: Z1 is field 1 and the complaint field 2, then eight empty texts,
        // the doctor, a date, the key at field 13 and 30 as field 14.
        std::vector<engine::Value> values = {std::string("Z1"), complaint};
        for (int i = 0; i < 8; ++i) values.emplace_back(std::string());
        values.emplace_back(std::string("李医生"));
        values.emplace_back(common::DateTime::from_parts(2026, 3, 6, 9, 30, 0));
        values.emplace_back(key);
        values.emplace_back(30);
        ASSERT_TRUE(cases()->add_record(values));
    }

    // The texts of one column, row by row.
    QStringList column(int c) const { return testing_support::column_texts(list(), c); }
    QTreeView* list() const { return window->列表框_患者信息; }
    int rows() const { return testing_support::row_count(list()); }
    void select_row(int row) { testing_support::select_row(list(), row); }
    std::vector<std::string> case_keys() {
        std::vector<std::string> keys;
        engine::Database* db = cases();
        // Records are numbered from 1, and read_text(13) takes the key of the record go_to has
        // just moved to.
        for (int i = 1; i <= db->record_count().value(); ++i) {
            db->go_to(i);
            keys.push_back(db->read_text(13).value());
        }
        return keys;
    }
    std::vector<std::string> patient_keys() {
        std::vector<std::string> keys;
        engine::Database* db = patients();
        for (int i = 1; i <= db->record_count().value(); ++i) {
            db->go_to(i);
            // Field 10 of a patient record is the key, as add_patient writes it.
            keys.push_back(db->read_text(10).value());
        }
        return keys;
    }

    testing_support::ScriptedServices services;
    std::string patients_path, cases_path;
    std::unique_ptr<shell::MainWindow> window;
};

}  // namespace shelltest
