#pragma once
// 窗口_病例高级查询 over a private program folder: scripted services with a
// fixed clock, the patient and case databases open under 数据1 and 数据2, and
// the window's hand-overs (edit, case information, print) recorded instead of
// opening other windows.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QTreeView>
#include <memory>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "main/cases/advanced_query_window.h"
#include "records/records.h"
#include "main/frame/app_context.h"
#include "main/frame/hooks.h"
#include "main/cases/case_common.h"
#include "engine/record_db.h"
#include "ui/window_base.h"
#include "tests/support/program_fixture.h"
#include "tests/support/scripted_services.h"

namespace querytest {

using common::DateTime;

inline DateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return DateTime::from_parts(year, month, day, hour, minute, second);
}

// What a hand-over saw of the program-wide values when it ran.
struct HandOver {
    std::string key;
    int record_no = 0;
    DateTime visit;
};

class QueryTest : public testing_support::ProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        set_program_folders();
        // The case file lies in a folder of its own, so a test can take it away alone.
        make_folders({"病例数据", "资源数据", "cases"});
        patients_path = frame::app().case_data_folder + "个人信息.edb";
        cases_path = folder.path().toStdString() + "/cases/病例信息.edb";
        ASSERT_TRUE(engine::Database::create(patients_path, records::patient_layout()));
        ASSERT_TRUE(engine::Database::create(cases_path, records::case_record_layout()));
        ASSERT_TRUE(engine::databases().open(patients_path, "数据1", "pw"));
        ASSERT_TRUE(engine::databases().open(cases_path, "数据2", "pw"));
        services.clock = at(2026, 3, 6, 9, 30, 0);
    }

    void TearDown() override {
        window.reset();
        ProgramFixture::TearDown();
    }

    // Builds the window (as the opener does) with the hand-overs recorded.
    cases::AdvancedQueryWindow& open_window() {
        window = std::make_unique<cases::AdvancedQueryWindow>();
        window->run_edit_case_window = [this] {
            edits.push_back(snapshot());
            if (on_edit) on_edit();
        };
        window->run_case_info_window = [this] { infos.push_back(snapshot()); };
        window->run_print_selected_case = [this] { prints.push_back(snapshot()); };
        return *window;
    }

    HandOver snapshot() const {
        const auto& a = frame::app();
        return {a.current_patient_key, a.selected_case_record_no, a.selected_visit_time};
    }

    engine::Database* patients() { return engine::databases().get("数据1"); }
    engine::Database* cases() { return engine::databases().get("数据2"); }

    void add_patient(const std::string& name, const std::string& phone, const std::string& key) {
        ASSERT_TRUE(patients()->add_record({name, 0, 30, std::string("汉族"), 1, phone, std::string(), std::string(),
                                            std::string(), key, std::string()}));
    }
    void add_case(const std::string& key, const DateTime& visit, const std::string& diagnosis = "感冒") {
        std::vector<engine::Value> values = {std::string("Z1"), std::string("头痛")};
        for (int i = 0; i < 3; ++i) values.emplace_back(std::string());
        values.emplace_back(diagnosis);
        for (int i = 0; i < 4; ++i) values.emplace_back(std::string());
        values.emplace_back(std::string("李医生"));
        values.emplace_back(visit);
        values.emplace_back(key);
        values.emplace_back(30);
        ASSERT_TRUE(cases()->add_record(values));
    }
    // The (key, diagnosis) of every case record, in record order.
    std::vector<std::pair<std::string, std::string>> case_records() {
        std::vector<std::pair<std::string, std::string>> out;
        for (int i = 1; i <= cases()->record_count().value(); ++i) {
            cases()->go_to(i);
            out.emplace_back(cases()->read_text(records::case_record::病例号).value(),
                             cases()->read_text(records::case_record::诊断).value());
        }
        return out;
    }

    QTreeView* list() const { return window->列表框_病例信息; }
    int row_count() const { return list()->model()->rowCount(); }
    // The shown text of a cell.
    QString cell(int row, int column) const {
        return list()->model()->index(row, column).data(Qt::DisplayRole).toString();
    }
    // The cells of every row, row by row.
    std::vector<QStringList> rows() const {
        std::vector<QStringList> out;
        for (int i = 0; i < row_count(); ++i) {
            QStringList cells;
            for (int c = 0; c < 5; ++c) cells << cell(i, c);
            out.push_back(cells);
        }
        return out;
    }
    QStringList column(int c) const {
        QStringList texts;
        for (int i = 0; i < row_count(); ++i) texts << cell(i, c);
        return texts;
    }
    // Selects a row as a click does.
    void select_row(int row) {
        list()->selectionModel()->setCurrentIndex(list()->model()->index(row, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Chooses a period as the user does (the selection-changed handler runs).
    void choose(cases::QueryPeriod period) { window->组合框_查询日期->setCurrentIndex(static_cast<int>(period)); }
    void set_dates(const QString& start, const QString& end) {
        cases::set_box_text(window->编辑框_开始日期, start);
        cases::set_box_text(window->编辑框_结束日期, end);
    }
    // The visit column of a query over the period.
    QStringList query(cases::QueryPeriod period) {
        choose(period);
        window->query_cases_by_period();
        return column(1);
    }

    static void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(widget, &event);
    }

    testing_support::ScriptedServices services;
    std::string patients_path, cases_path;
    std::unique_ptr<cases::AdvancedQueryWindow> window;
    std::vector<HandOver> edits, infos, prints;
    std::function<void()> on_edit;
};

}  // namespace querytest
