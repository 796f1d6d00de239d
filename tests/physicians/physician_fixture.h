/*
 * Test fixture on top of ProgramFixture that sets the program folders and entry text format,
 * creates the 病例数据 and 资源数据 folders, and creates a new empty 医师信息.edb in the case data folder,
 * opened under alias 数据3 with password "pw". Tests add physicians directly, build the window with
 * open_window(), then compare stored() against the list's rows and columns.
 */
#pragma once
// A physician database open under 数据3 in a private program folder, with
// scripted services; the window is made by each test (its opening is tested).
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "records/records.h"
#include "main/frame/app_context.h"
#include "main/frame/hooks.h"
#include "main/shell/physicians.h"
#include "engine/record_db.h"
#include "ui/window_base.h"
#include "tests/settings_windows/logging_services.h"
#include "tests/support/program_fixture.h"

namespace physicians_test {

struct Physician {
    std::string name;
    int sex = 0;
    std::string mobile;
    std::string staff_number;
    std::string id_number;
    std::string speciality;
};

class PhysicianTest : public testing_support::ProgramFixture {
protected:
    void SetUp() override {
        // If the base SetUp fails, this SetUp stops here, before any database is made.
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        set_program_folders();
        set_entry_text_format();
        make_folders({"病例数据", "资源数据"});
        // The folder and file name are joined by plain concatenation.
        physicians_path = frame::app().case_data_folder + "医师信息.edb";
        ASSERT_TRUE(engine::Database::create(physicians_path, records::physician_layout()));
        ASSERT_TRUE(engine::databases().open(physicians_path, "数据3", "pw"));
    }

    void TearDown() override {
        // The window is destroyed before the base fixture's teardown runs.
        window.reset();
        ProgramFixture::TearDown();
    }

    engine::Database* physicians() { return engine::databases().get("数据3"); }

    void add(const Physician& p) {
        // The values go in field order 1 to 6, the same order stored() reads them back.
        ASSERT_TRUE(physicians()->add_record(
            {p.name, p.sex, p.mobile, p.staff_number, p.id_number, p.speciality}));
    }

    void open_window() { window = std::make_unique<shell::PhysicianWindow>(); }

    // The stored records, field by field.
    std::vector<Physician> stored() {
        std::vector<Physician> all;
        engine::Database* db = physicians();
        // Reads fields 1 to 6 of each record, with field 2 as an integer, and leaves the database
        // at its last record.
        for (int n = 1; n <= db->record_count().value(); ++n) {
            db->go_to(n);
            all.push_back({db->read_text(1).value(), db->read_integer(2).value(), db->read_text(3).value(), db->read_text(4).value(),
                           db->read_text(5).value(), db->read_text(6).value()});
        }
        return all;
    }
    std::vector<std::string> staff_numbers() {
        std::vector<std::string> numbers;
        for (const Physician& p : stored()) numbers.push_back(p.staff_number);
        return numbers;
    }

    QTreeWidget* list() const { return window->列表框_医师信息; }
    QStringList row(int r) const {
        QStringList cells;
        // One cell per column of row r; r must be an existing top-level row.
        for (int c = 0; c < list()->columnCount(); ++c) cells << list()->topLevelItem(r)->text(c);
        return cells;
    }
    QStringList column(int c) const {
        QStringList cells;
        for (int r = 0; r < list()->topLevelItemCount(); ++r) cells << list()->topLevelItem(r)->text(c);
        return cells;
    }
    void select_row(int r) {
        list()->clearSelection();
        list()->topLevelItem(r)->setSelected(true);
        list()->setCurrentItem(list()->topLevelItem(r));
    }

    settings_test::LoggingServices services;
    std::string physicians_path;
    // Stays null until open_window() is called.
    std::unique_ptr<shell::PhysicianWindow> window;
};

}  // namespace physicians_test
