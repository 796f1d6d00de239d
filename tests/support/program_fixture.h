#pragma once
// The base of the fixtures that run the main program's windows and routines
// over a private program folder: the program-wide state (app context, hooks,
// program windows, open databases) is reset before and after each test, and
// the test's own folder is the program folder.
//
// Header-only: it uses the main program's shell, which only the test programs
// that include it link.
#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <initializer_list>
#include <string>

#include "main/frame/app_context.h"
#include "main/frame/hooks.h"
#include "engine/record_db.h"
#include "ui/window_base.h"
#include "tests/support/qt_app.h"

namespace testing_support {

class ProgramFixture : public ::testing::Test {
protected:
    // Derived fixtures call this first, as ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp()).
    void SetUp() override {
        testing_support::app();
        ASSERT_TRUE(folder.isValid());
        frame::reset_app_context();
        frame::clear_hooks();
        ui::ProgramWindows::instance().reset();
        engine::databases().close_all();
        frame::app().program_folder = folder.path().toStdString();
    }

    // Derived fixtures drop their windows first, then call this.
    void TearDown() override {
        engine::databases().close_all();
        frame::clear_hooks();
        ui::ProgramWindows::instance().reset();
    }

    // Sets the program folder and, below it, the case-data, resource and
    // phrase folders of the app context.
    static void set_program_folders(const std::string& program_folder) {
        auto& a = frame::app();
        a.program_folder = program_folder;
        a.case_data_folder = a.program_folder + "/病例数据/";
        a.resource_folder = a.program_folder + "/资源数据/";
        a.phrase_folder = a.program_folder + "/快捷短语/";
    }
    // The same for the test's own folder.
    void set_program_folders() const { set_program_folders(folder.path().toStdString()); }

    // Makes these folders below the test's own folder.
    void make_folders(std::initializer_list<const char*> names) const {
        for (const char* name : names) QDir(folder.path()).mkpath(QString::fromUtf8(name));
    }

    // The default character format of the entry boxes: 21 points, black.
    static void set_entry_text_format() {
        frame::app().entry_text_format.size = 21;
        frame::app().entry_text_format.colour = 0;
    }

    QTemporaryDir folder;
};

}  // namespace testing_support
