// Starting the updater and handing over to the phrase manager.
#include "main/shell/companions.h"

#include <QString>

#include "common/files.h"
#include "main/records/records.h"
#include "main/frame/app_context.h"
#include "main/frame/hooks.h"
#include "runtime/record_db.h"
#include "runtime/services.h"
#include "runtime/settings_file.h"
#include "common/update_source.h"

namespace shell {

std::string companion_program_path(const char* program_name) {
    return app().program_folder + "/" + program_name;
}

void start_updater() {
    // The companion is looked for beside the main program, never in the
    // working folder, and started by that same absolute path.
    const std::string updater = companion_program_path(updates::kUpdaterProgramName);
    if (!common::file_exists_unicode(updater)) {
        rt::services().message_box(QStringLiteral("系统丢失更新模块，请下载本程序完整版后在进行运行。"),
                                   QStringLiteral("提示"), rt::MsgIcon::Error);
        rt::services().open_with_desktop(updates::home_page());
        rt::services().end_at_once();
    }

    const std::string settings = app().resource_folder + "mervo_setting.ini";
    if (rt::read_setting(settings, updates::kInstalledSection, updates::kVersionKey).empty()) {
        rt::write_setting(settings, updates::kInstalledSection, updates::kVersionKey,
                          std::to_string(app().builtin_version));
    }
    rt::services().start_program(QString::fromStdString(updater));
}

void start_phrase_manager() {
    const std::string manager = companion_program_path(updates::kPhraseManagerProgramName);
    if (!common::file_exists_unicode(manager)) {
        rt::services().message_box(QStringLiteral("无法找到Ombrel，请在程序目录中检查是否丢失该组件。"),
                                   QStringLiteral("错误"), rt::MsgIcon::Error);
        return;
    }
    for (int kind = 1; kind <= records::phrase_kind_count; ++kind) rt::databases().close(records::phrase_alias(kind));
    rt::services().start_program(QString::fromStdString(manager));
    rt::services().end_at_once();
}

void install_update_and_companions() {
    set_hook(hook::kStartUpdater, [] { start_updater(); });
    set_hook(hook::kCheckForUpdate, [] { check_for_update(); });
    set_hook(hook::kStartPhraseManager, [] { start_phrase_manager(); });
}

}  // namespace shell
