// 检查更新: compares the published version with the built-in one.
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "common/download.h"
#include "main/frame/app_context.h"
#include "main/shell/companions.h"
#include "main/frame/hooks.h"
#include "main/shell/main_window.h"
#include "services/services.h"
#include "engine/settings_file.h"
#include "common/update_source.h"

namespace shell {

namespace {

MainWindow* find_main_window() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = dynamic_cast<MainWindow*>(widget)) return window;
    }
    return nullptr;
}

// The check that runs, if any. It belongs to the main window (or to the
// application without one), so that closing the window ends it.
QPointer<common::BackgroundDownload>& running_check() {
    static QPointer<common::BackgroundDownload> check;
    return check;
}

void tell(const QString& text, const QString& title, services::MsgIcon icon) {
    services::current().message_box(text, title, icon, services::MsgButtons::Ok, find_main_window());
}

// The end of a check, on the GUI thread. A version file that could not be
// fetched, or that names no version, says nothing about what is published:
// the check failed.
void finish_update_check(bool fetched, const std::string& local) {
    const std::string published_text =
        fetched ? engine::read_setting(local, updates::kPublishedSection, updates::kVersionKey) : std::string();
    if (published_text.empty()) {
        tell(QStringLiteral("检查更新失败，无法获取版本信息，请检查网络连接后再试。"), QStringLiteral("错误"),
             services::MsgIcon::Error);
        return;
    }
    if (frame::app().builtin_version >= updates::version_number(published_text)) {
        tell(QStringLiteral("您使用的已经是最新版本了。"), QStringLiteral("恭喜"), services::MsgIcon::Information);
        return;
    }
    // The updater starts from the message loop, through the main window's timer.
    if (MainWindow* window = find_main_window()) {
        window->时钟_更新->start(1);
    } else {
        QTimer::singleShot(1, [] { frame::run_hook(frame::hook::kStartUpdater); });
    }
}

}  // namespace

void check_for_update() {
    // The version file is fetched beside the windows: they stay alive, and a
    // slow or silent server holds up nothing but the answer.
    if (running_check()) {
        tell(QStringLiteral("正在检查更新，请稍候。"), QStringLiteral("提示"), services::MsgIcon::Information);
        return;
    }
    const std::string local = updates::local_version_file_path();
    if (local.empty()) {
        finish_update_check(false, local);
        return;
    }
    QObject* owner = find_main_window();
    if (owner == nullptr) owner = QCoreApplication::instance();
    running_check() = new common::BackgroundDownload(
        updates::version_file_address(), local, common::kSmallFileLimits,
        [local](const common::Status& fetched) {
            running_check()->deleteLater();
            running_check() = nullptr;
            finish_update_check(fetched.ok(), local);
        },
        owner);
}

}  // namespace shell
