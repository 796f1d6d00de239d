#include "main/shell/after_save_backup.h"

#include "main/shell/app_context.h"
#include "runtime/settings_file.h"

namespace shell {

namespace {
std::function<bool()>& archive_step() {
    static std::function<bool()> step;
    return step;
}
}  // namespace

void set_backup_archive_step(std::function<bool()> step) { archive_step() = std::move(step); }

bool after_save_backup() {
    const std::string ini = app().resource_folder + "mervo_setting.ini";
    if (rt::read_setting(ini, "数据库", "备份开关") != "真") return true;
    if (rt::read_setting(ini, "数据库", "备份方式") != "2") return true;
    return archive_step() ? archive_step()() : false;
}

}  // namespace shell
