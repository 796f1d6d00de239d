#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "main/shell/after_save_backup.h"
#include "main/frame/app_context.h"
#include "engine/settings_file.h"
#include "tests/support/scripted_services.h"

namespace {

TEST(AfterSaveBackup, RunsOnlyWhenSwitchedOnInModeTwoAndReportsItsStep) {
    testing_support::ScriptedServices services;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The app context is reset before the resource folder is pointed at the temporary folder, so
    // the settings file lands there.
    frame::reset_app_context();
    frame::app().resource_folder = folder.path().toStdString() + "/";
    const std::string ini = frame::app().resource_folder + "mervo_setting.ini";

    struct Case {
        const char* on;
        const char* mode;
        bool step_result;
        bool expect_run;
        bool expect_result;
    };
    // The step runs only when the switch is "真" and the mode is exactly "2", so "02" does not
    // count. When it runs, its result is returned; when it does not, the result is true.
    const Case cases[] = {
        {"真", "2", true, true, true},   {"真", "2", false, true, false}, {"假", "2", false, false, true},
        {"真", "0", false, false, true}, {"真", "1", false, false, true}, {"", "", false, false, true},
        {"真", "02", false, false, true},
    };
    for (const auto& c : cases) {
        engine::write_setting(ini, "数据库", "备份开关", c.on);
        engine::write_setting(ini, "数据库", "备份方式", c.mode);
        int runs = 0;
        // The step is replaced for each case; runs counts how many times after_save_backup calls
        // it.
        shell::set_backup_archive_step([&] {
            ++runs;
            return c.step_result;
        });
        EXPECT_EQ(shell::after_save_backup(), c.expect_result) << c.on << "/" << c.mode;
        EXPECT_EQ(runs, c.expect_run ? 1 : 0) << c.on << "/" << c.mode;
    }
    // The real step zips the case data into the backup folder; a backup
    // folder that does not exist makes a due backup fail: its message shows
    // and the program ends.
    frame::app().case_data_folder = folder.path().toStdString() + "/病例数据/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(frame::app().case_data_folder)));
    QFile data(QString::fromStdString(frame::app().case_data_folder) + "个人信息.edb");
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write("records");
    data.close();
    engine::write_setting(ini, "数据库", "备份开关", "真");
    engine::write_setting(ini, "数据库", "备份方式", "2");
    engine::write_setting(ini, "数据库", "备份目录", folder.path().toStdString() + "/没有这个目录");
    // Passing nullptr puts back the real step that zips the case data folder.
    shell::set_backup_archive_step(nullptr);
    EXPECT_THROW(shell::after_save_backup(), testing_support::EndedAtOnce);
    EXPECT_EQ(services.box_texts(),
              QStringList{QStringLiteral("自动备份数据失败，请检查设置的自动备份目录是否存在，或重新设置备份目录。")});
    engine::write_setting(ini, "数据库", "备份目录", folder.path().toStdString());
    EXPECT_TRUE(shell::after_save_backup());
    // Exactly one archive matching the name pattern is left in the backup folder.
    EXPECT_EQ(QDir(folder.path()).entryList({"mervo病例管理数据*.zip"}, QDir::Files).size(), 1);
}

}  // namespace
