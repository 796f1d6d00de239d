// Starting the updater and handing over to the phrase manager.
#include "main/shell/companions.h"

#include <QString>

#include "common/files.h"
#include "records/records.h"
#include "main/frame/app_context.h"
#include "main/frame/hooks.h"
#include "engine/record_db.h"
#include "services/services.h"
#include "engine/settings_file.h"
#include "common/update_source.h"

namespace shell {

// Joins the program folder and the name with "/". For example, folder "/apps" and name "x" give
// "/apps/x", whatever the working folder is.
std::string companion_program_path(const char* program_name) {
    return frame::app().program_folder + "/" + program_name;
}

void start_updater() {
    // The companion is looked for beside the main program, never in the
    // working folder, and started by that same absolute path.
    const std::string updater = companion_program_path(updates::kUpdaterProgramName);
    // A missing updater shows an error and opens the home page before the program ends.
    if (!common::file_exists_unicode(updater)) {
        services::current().message_box(QStringLiteral("系统丢失更新模块，请下载本程序完整版后在进行运行。"),
                                   QStringLiteral("提示"), services::MsgIcon::Error);
        services::current().open_with_desktop(updates::home_page());
        services::current().end_at_once();
    }

    const std::string settings = frame::app().resource_folder + "mervo_setting.ini";
    // The built-in version is written only when the key is empty. A version already recorded in
    // the settings is left untouched.
    if (engine::read_setting(settings, updates::kInstalledSection, updates::kVersionKey).empty()) {
        engine::write_setting(settings, updates::kInstalledSection, updates::kVersionKey,
                          std::to_string(frame::app().builtin_version));
    }
    services::current().start_program(QString::fromStdString(updater));
}

void start_phrase_manager() {
    const std::string manager = companion_program_path(updates::kPhraseManagerProgramName);
    if (!common::file_exists_unicode(manager)) {
        services::current().message_box(QStringLiteral("无法找到Ombrel，请在程序目录中检查是否丢失该组件。"),
                                   QStringLiteral("错误"), services::MsgIcon::Error);
        return;
    }
    // Closes phrase databases 1 through phrase_kind_count by alias before the manager starts. The
    // main program then ends immediately, so those databases are never reopened here.
    for (int kind = 1; kind <= records::phrase_kind_count; ++kind) engine::databases().close(records::phrase_alias(kind));
    services::current().start_program(QString::fromStdString(manager));
    services::current().end_at_once();
}

void install_update_and_companions() {
    // Each hook is a lambda that calls the free function, so the main window triggers these
    // routines through frame's hook table only.
    frame::set_hook(frame::hook::kStartUpdater, [] { start_updater(); });
    frame::set_hook(frame::hook::kCheckForUpdate, [] { check_for_update(); });
    frame::set_hook(frame::hook::kStartPhraseManager, [] { start_phrase_manager(); });
}

}  // namespace shell
