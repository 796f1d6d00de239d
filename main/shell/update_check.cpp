// 检查更新: compares the published version with the built-in one.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "common/download.h"
#include "main/frame/app_context.h"
#include "main/shell/companions.h"
#include "main/frame/hooks.h"
#include "main/shell/main_window.h"
#include "runtime/services.h"
#include "runtime/settings_file.h"
#include "common/update_source.h"

namespace shell {

namespace {

MainWindow* find_main_window() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = dynamic_cast<MainWindow*>(widget)) return window;
    }
    return nullptr;
}

// The published version number, 0 when the version file cannot be fetched.
int fetch_published_version() {
    const std::string local = updates::local_version_file_path();
    // A failed fetch leaves an older copy in place; that copy says nothing
    // about what is published now.
    if (local.empty() || !common::download_url_to_file(updates::version_file_address(), local, 0)) return 0;
    return updates::version_number(rt::read_setting(local, updates::kPublishedSection, updates::kVersionKey));
}

}  // namespace

void check_for_update() {
    MainWindow* window = find_main_window();
    const int published = fetch_published_version();
    if (app().builtin_version >= published) {
        rt::services().message_box(QStringLiteral("您使用的已经是最新版本了。"), QStringLiteral("恭喜"),
                                   rt::MsgIcon::Information, rt::MsgButtons::Ok, window);
        return;
    }
    // The updater starts from the message loop, through the main window's timer.
    if (window) {
        window->时钟_更新->start(1);
    } else {
        QTimer::singleShot(1, [] { run_hook(hook::kStartUpdater); });
    }
}

}  // namespace shell
