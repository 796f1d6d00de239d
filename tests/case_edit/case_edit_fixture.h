/*
 * Each case-edit test gets a fresh program: the four databases are created empty, opened under
 * fixed aliases and seeded with two physicians. The backup hooks are installed before the main
 * window is built, and TearDown destroys the main window first. Tests add rows through add_patient
 * and add_case, whose value orders must match the record layouts. They read rows back through
 * record_of, which moves the database's current record. The backup step counts its calls in
 * `backups` and returns `backup_result`, so a test can make the after-save backup fail.
 */
#pragma once
// A main window over a private program folder with scripted services, the
// patient, case, physician and 主诉 phrase databases open under 数据1, 数据2,
// 数据3 and 数据4, each file in a folder of its own (so that a test can take
// one away and make its writes fail), and a counting backup step.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeView>
#include <memory>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "main/cases/case_common.h"
#include "records/records.h"
#include "main/frame/main_window_port.h"
#include "main/shell/after_save_backup.h"
#include "main/frame/app_context.h"
#include "main/frame/hooks.h"
#include "main/shell/main_window.h"
#include "engine/record_db.h"
#include "engine/settings_file.h"
#include "ui/window_base.h"
#include "tests/support/item_views.h"
#include "tests/support/program_fixture.h"
#include "tests/support/scripted_services.h"

namespace caseedit {

// Two patient keys. kKeyA is the default key of both Patient and CaseRow, so rows belong to the
// first patient unless a test sets kKeyB.
inline const std::string kKeyA = "2026-1-2-8-0-012345";
inline const std::string kKeyB = "2026-1-3-8-0-054321";

// Defaults for a patient row, so a test states only what it varies. add_patient stores the fields
// in declaration order.
struct Patient {
    std::string name = "张三";
    int sex = 0;
    int age = 30;
    std::string nation = "汉族";
    int marital = 1;
    std::string phone = "13800000001";
    std::string id_number;
    std::string address = "北京市东城区";
    std::string occupation = "教师";
    std::string key = kKeyA;
    std::string whole = "感冒";
};

struct CaseRow {
    std::string key = kKeyA;
    std::string complaint = "头痛";
    std::string physician = "王医生";
    // The visit has no seconds. Tests that need seconds set their own visit.
    common::DateTime visit = common::DateTime::from_parts(2026, 2, 1, 10, 15, 0);
    int age = 30;
    std::string number = "Z1";
};

class CaseEditTest : public testing_support::ProgramFixture {
protected:
    void SetUp() override {
        // ASSERT_NO_FATAL_FAILURE returns from SetUp when the base setup failed, instead of
        // building on a half-made program.
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        set_program_folders();
        set_entry_text_format();
        make_folders({"病例数据", "资源数据", "快捷短语", "patients", "cases", "physicians"});
        const auto& a = frame::app();
        const std::string root = a.program_folder;
        // Each file is created in its own folder before it is opened. This is what lets
        // take_folder_away break the writes of one database only.
        ASSERT_TRUE(engine::Database::create(root + "/patients/个人信息.edb", records::patient_layout()));
        ASSERT_TRUE(engine::Database::create(root + "/cases/病例信息.edb", records::case_record_layout()));
        ASSERT_TRUE(engine::Database::create(root + "/physicians/医师信息.edb", records::physician_layout()));
        ASSERT_TRUE(engine::Database::create(a.phrase_folder + "主诉.edb", records::phrase_layout()));
        ASSERT_TRUE(engine::databases().open(root + "/patients/个人信息.edb", "数据1", "pw"));
        ASSERT_TRUE(engine::databases().open(root + "/cases/病例信息.edb", "数据2", "pw"));
        ASSERT_TRUE(engine::databases().open(root + "/physicians/医师信息.edb", "数据3", "pw"));
        ASSERT_TRUE(engine::databases().open(a.phrase_folder + "主诉.edb", "数据4", "pw"));
        // Two physicians, so a physician combo filled from 数据3 holds 2 items.
        add_physician("王医生");
        add_physician("Li Ming");
        frame::set_after_save_backup_routine([] { return shell::after_save_backup(); });
        // Replaces the real archive step with a counter. The lambda captures `this`, so it is
        // cleared again in TearDown.
        shell::set_backup_archive_step([this] {
            ++backups;
            return backup_result;
        });
        // Built last, so the main window finds the databases open and the hooks in place.
        main_window = std::make_unique<shell::MainWindow>();
    }

    void TearDown() override {
        // The window is destroyed before the base fixture's TearDown. The hooks are reset
        // afterwards, so no later test calls a lambda that refers to this fixture.
        main_window.reset();
        ProgramFixture::TearDown();
        frame::set_after_save_backup_routine(nullptr);
        shell::set_backup_archive_step(nullptr);
    }

    engine::Database* patients() { return engine::databases().get("数据1"); }
    engine::Database* cases() { return engine::databases().get("数据2"); }
    engine::Database* physicians() { return engine::databases().get("数据3"); }

    void add_physician(const std::string& name) {
        ASSERT_TRUE(physicians()->add_record({name, 0, std::string("13900000000"), std::string("01"),
                                              std::string(), std::string()}));
    }
    void add_patient(const Patient& p) {
        ASSERT_TRUE(patients()->add_record({p.name, p.sex, p.age, p.nation, p.marital, p.phone, p.id_number,
                                            p.address, p.occupation, p.key, p.whole}));
    }
    // A case whose texts are the complaint followed by the field's name
    // ("头痛/现病史" ...), so that every field is told apart.
    void add_case(const CaseRow& c) {
        // Value order: number, complaint, the eight texts, physician, visit, key and age, which
        // makes 14 fields. The complaint is therefore field 2.
        std::vector<engine::Value> values = {c.number, c.complaint};
        for (const char* field : {"现病史", "体格检查", "既往史", "诊断", "治疗原则", "处方处置", "医生批注", "备注"})
            values.emplace_back(c.complaint + "/" + field);
        values.emplace_back(c.physician);
        values.emplace_back(c.visit);
        values.emplace_back(c.key);
        values.emplace_back(c.age);
        ASSERT_TRUE(cases()->add_record(values));
    }

    // Record and field numbers are 1-based. Reading leaves `db` positioned on `record_no`.
    static std::vector<engine::Value> record_of(engine::Database* db, int record_no) {
        std::vector<engine::Value> values;
        db->go_to(record_no);
        for (int f = 1; f <= static_cast<int>(db->fields().size()); ++f) values.push_back(db->read(f).value());
        return values;
    }
    std::vector<engine::Value> case_record(int record_no) { return record_of(cases(), record_no); }
    std::vector<engine::Value> patient_record(int record_no) { return record_of(patients(), record_no); }

    // Writes both backup settings into the resource folder's ini file. Tests pass "真" and "2".
    void set_backup(const char* on, const char* mode) {
        const std::string ini = frame::app().resource_folder + "mervo_setting.ini";
        ASSERT_TRUE(engine::write_setting(ini, "数据库", "备份开关", on));
        ASSERT_TRUE(engine::write_setting(ini, "数据库", "备份方式", mode));
    }

    // Makes writes to the files of one folder ("patients", "cases") fail.
    void take_folder_away(const char* sub) {
        // Deletes the folder with the open database file in it, so later writes to that file fail.
        ASSERT_TRUE(QDir(folder.path() + QLatin1Char('/') + QString::fromUtf8(sub)).removeRecursively());
    }

    QTreeView* list() const { return main_window->列表框_患者信息; }
    int rows() const { return testing_support::row_count(list()); }
    void reload_and_select(int row) {
        main_window->reload_patient_list();
        testing_support::select_row(list(), row);
    }

    // sendEvent delivers the key at once to `widget`, whether or not it has focus.
    static void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(widget, &event);
    }
    static void lose_focus(QWidget* widget) {
        // TabFocusReason makes the widget react as though the user had tabbed away.
        QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(widget, &event);
    }
    static QString text(const QTextEdit* box) { return cases::box_text(box); }
    static QString text(const QLineEdit* box) { return cases::box_text(box); }

    // The scripted services record message boxes, sounds and modal windows, answer questions from
    // `answers` and supply the clock.
    testing_support::ScriptedServices services;
    std::unique_ptr<shell::MainWindow> main_window;
    int backups = 0;
    bool backup_result = true;
};

// Value comparisons that read well in expectations.
inline engine::Value T(const char* text) { return std::string(text); }
inline engine::Value T(const std::string& text) { return text; }
// Cast to int32_t, so the Value matches the way integer fields are read back.
inline engine::Value I(int value) { return static_cast<int32_t>(value); }

}  // namespace caseedit
