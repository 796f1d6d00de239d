#pragma once
// The main program's windows over a private program folder that holds every
// database (one patient with one case record, one physician, phrases of every
// body part of 主诉), the print-content settings and scripted services; the main window is
// up with its patient list filled and every window it opens installed as in
// the program. Qt's Chinese translation is loaded, as the programs load it.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/translation.h"
#include "main/cases/advanced_query_window.h"
#include "main/cases/case_view_window.h"
#include "main/cases/further_case_window.h"
#include "main/cases/new_case_window.h"
#include "main/frame/app_context.h"
#include "records/records.h"
#include "records/settings_defaults.h"
#include "main/shell/backup.h"
#include "main/shell/companions.h"
#include "main/shell/main_window.h"
#include "main/shell/physicians.h"
#include "engine/record_db.h"
#include "tests/support/empty_databases.h"
#include "tests/support/program_fixture.h"
#include "tests/support/scripted_services.h"

namespace accesstest {

inline const std::string kPatientKey = "2026-3-6-9-30-012345";

class ProgramWindowsTest : public testing_support::ProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        common::install_chinese_translation();
        set_program_folders();
        make_folders({"病例数据", "资源数据", "快捷短语"});
        set_entry_text_format();
        auto& a = frame::app();
        ASSERT_NO_FATAL_FAILURE(testing_support::copy_empty_databases(a.case_data_folder, a.phrase_folder));
        records::open_all_databases(a.case_data_folder, a.phrase_folder);
        a.settings_ini_path = records::write_default_print_settings(a.resource_folder);
        ASSERT_TRUE(db(records::patients_alias)
                        ->add_record({std::string("张三"), 0, 40, std::string("汉族"), 1, std::string("13800000001"),
                                      std::string(), std::string("北京市东城区"), std::string("教师"), kPatientKey,
                                      std::string("感冒")}));
        ASSERT_TRUE(db(records::cases_alias)
                        ->add_record({std::string("Z1"), std::string("头痛"), std::string("三天"),
                                      std::string("体温正常"), std::string("无"), std::string("感冒"),
                                      std::string("休息"), std::string("感冒药"), std::string(), std::string(),
                                      std::string("李医生"), services.clock, kPatientKey, 40}));
        ASSERT_TRUE(db(records::physicians_alias)
                        ->add_record({std::string("李医生"), 0, std::string("13900000002"), std::string("007"),
                                      std::string(), std::string("针灸")}));
        // Phrases of 主诉, the kind whose picker the tests open, for every body part.
        std::vector<std::vector<engine::Value>> phrases;
        for (int part = 0; part < 7; ++part)
            phrases.push_back({part * 10 + 1, part, std::string("常用短语") + std::to_string(part)});
        ASSERT_TRUE(db(records::phrase_alias(1))->add_records(phrases));

        shell::install_backup_and_restore();
        shell::install_physician_and_settings_windows();
        shell::install_update_and_companions();
        cases::install_new_case_window();
        cases::install_case_edit_windows();
        cases::install_case_view_windows();
        cases::install_advanced_query_window();

        window = std::make_unique<shell::MainWindow>();
        window->reload_patient_list();
        window->show();
        services.on_modal = [this](QWidget* opened) { on_modal(opened); };
    }

    void TearDown() override {
        services.on_modal = {};
        window.reset();
        ProgramFixture::TearDown();
    }

    static engine::Database* db(const std::string& alias) { return engine::databases().get(alias); }

    // Selects the first row of a list (the user's arrow key).
    static void select_first_row(QWidget* control) {
        auto* list = qobject_cast<QAbstractItemView*>(control);
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->model()->rowCount(list->rootIndex()), 0);
        const QModelIndex first = list->model()->index(0, 0, list->rootIndex());
        list->selectionModel()->setCurrentIndex(
            first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    void select_patient() { select_first_row(window->patient_list_control()); }

    // While a window of this name is open (run modally), runs the step; the
    // window closes when the step returns.
    void when_open(const QString& name, std::function<void(QWidget*)> step) { steps_[name] = std::move(step); }

    // Opens the window of this name as the user opens it from the main
    // window (through the windows before it) and runs inspect while it is
    // open; false when it did not open.
    bool open_window(const QString& name, const std::function<void(QWidget*)>& inspect_window) {
        bool inspected = false;
        const std::function<void(QWidget*)> inspect = [&](QWidget* opened) {
            inspected = true;
            inspect_window(opened);
        };
        auto& w = *window;
        auto open_from_main = [&](void (shell::MainWindow::*command)(), const QString& opened_name,
                                  const std::function<void(QWidget*)>& step) {
            when_open(opened_name, step);
            (w.*command)();
        };
    if (name == QStringLiteral("窗口_主窗口")) {
        inspect(&w);
    } else if (name == QStringLiteral("窗口_新建病例")) {
        when_open(name, [&](QWidget* opened) {
            static_cast<cases::NewCaseWindow*>(opened)->init_new_case_window();  // what its start-up timer runs
            inspect(opened);
        });
        w.open_new_case_window();
    } else if (name == QStringLiteral("窗口_快捷短语")) {
        // The phrase picker opens on the Apps key in a case text box.
        when_open(QStringLiteral("窗口_新建病例"), [&](QWidget* opened) {
            auto* new_case = static_cast<cases::NewCaseWindow*>(opened);
            new_case->init_new_case_window();
            when_open(name, inspect);
            QTest::keyClick(new_case->编辑框_主诉, Qt::Key_Menu);
        });
        w.open_new_case_window();
    } else if (name == QStringLiteral("窗口_增加病例记录")) {
        select_patient();
        open_from_main(&shell::MainWindow::add_case_record_for_selected_patient, name, inspect);
    } else if (name == QStringLiteral("窗口_修改患者基本信息")) {
        select_patient();
        open_from_main(&shell::MainWindow::modify_selected_patient, name, inspect);
    } else if (name == QStringLiteral("窗口_病例查看")) {
        select_patient();
        open_from_main(&shell::MainWindow::open_case_view_for_selected_patient, name, inspect);
    } else if (name == QStringLiteral("窗口_编辑病例")) {
        // From the case view, with one visit chosen.
        select_patient();
        when_open(QStringLiteral("窗口_病例查看"), [&](QWidget* opened) {
            auto* view = static_cast<cases::CaseViewWindow*>(opened);
            view->组合框_日期->setCurrentIndex(1);
            when_open(name, inspect);
            view->按钮_编辑病例->click();
        });
        w.open_case_view_for_selected_patient();
    } else if (name == QStringLiteral("窗口_病例高级查询")) {
        // With today's cases listed.
        when_open(name, [&](QWidget* opened) {
            static_cast<cases::AdvancedQueryWindow*>(opened)->按钮_查询->click();
            inspect(opened);
        });
        w.open_advanced_query();
    } else if (name == QStringLiteral("窗口_病例信息")) {
        // From the advanced query's list of today's cases.
        when_open(QStringLiteral("窗口_病例高级查询"), [&](QWidget* opened) {
            auto* query = static_cast<cases::AdvancedQueryWindow*>(opened);
            query->按钮_查询->click();
            select_first_row(query->列表框_病例信息);
            when_open(name, inspect);
            query->show_selected_case_info();
        });
        w.open_advanced_query();
    } else if (name == QStringLiteral("窗口_数据概览")) {
        open_from_main(&shell::MainWindow::open_data_overview, name, inspect);
    } else if (name == QStringLiteral("窗口_诊所信息配置")) {
        open_from_main(&shell::MainWindow::open_clinic_info_settings, name, inspect);
    } else if (name == QStringLiteral("窗口_数据备份还原设置")) {
        open_from_main(&shell::MainWindow::open_backup_restore_settings, name, inspect);
    } else if (name == QStringLiteral("窗口_医师管理")) {
        open_from_main(&shell::MainWindow::open_physician_management, name, inspect);
    } else if (name == QStringLiteral("窗口_打印内容设置")) {
        open_from_main(&shell::MainWindow::open_print_content_settings, name, inspect);
    }
        return inspected;
    }

    testing_support::ScriptedServices services;
    std::unique_ptr<shell::MainWindow> window;

private:
    void on_modal(QWidget* opened) {
        const auto step = steps_.find(opened->objectName());
        if (step != steps_.end()) step->second(opened);
    }

    std::map<QString, std::function<void(QWidget*)>> steps_;
};

}  // namespace accesstest
