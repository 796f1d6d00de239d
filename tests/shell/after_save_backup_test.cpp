#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "main/shell/after_save_backup.h"
#include "main/shell/app_context.h"
#include "runtime/settings_file.h"

namespace {

TEST(AfterSaveBackup, RunsOnlyWhenSwitchedOnInModeTwoAndReportsItsStep) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    shell::reset_app_context();
    shell::app().resource_folder = folder.path().toStdString() + "/";
    const std::string ini = shell::app().resource_folder + "mervo_setting.ini";

    struct Case {
        const char* on;
        const char* mode;
        bool step_result;
        bool expect_run;
        bool expect_result;
    };
    const Case cases[] = {
        {"真", "2", true, true, true},   {"真", "2", false, true, false}, {"假", "2", false, false, true},
        {"真", "0", false, false, true}, {"真", "1", false, false, true}, {"", "", false, false, true},
        {"真", "02", false, false, true},
    };
    for (const auto& c : cases) {
        rt::write_setting(ini, "数据库", "备份开关", c.on);
        rt::write_setting(ini, "数据库", "备份方式", c.mode);
        int runs = 0;
        shell::set_backup_archive_step([&] {
            ++runs;
            return c.step_result;
        });
        EXPECT_EQ(shell::after_save_backup(), c.expect_result) << c.on << "/" << c.mode;
        EXPECT_EQ(runs, c.expect_run ? 1 : 0) << c.on << "/" << c.mode;
    }
    // A due backup without a backup unit counts as failed.
    rt::write_setting(ini, "数据库", "备份开关", "真");
    rt::write_setting(ini, "数据库", "备份方式", "2");
    shell::set_backup_archive_step(nullptr);
    EXPECT_FALSE(shell::after_save_backup());
}

}  // namespace
