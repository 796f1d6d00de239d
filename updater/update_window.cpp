// 窗口_升级提示 and the updater's program entry.
#include "common/translation.h"
#include "updater/update_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTextEdit>

#include "common/atomic_file.h"
#include "common/download.h"
#include "common/files.h"
#include "common/single_instance.h"
#include "common/text.h"
#include "ui/controls.h"
#include "ui/progress.h"
#include "services/services.h"
#include "engine/settings_file.h"
#include "updater/setup_program.h"
#include "updater/signature.h"
#include "common/update_source.h"

namespace updater {

UpdaterGlobals& globals() {
    static UpdaterGlobals values;
    return values;
}

bool is_process_running(const std::string& exe_name, bool case_sensitive) {
    return common::find_process_id_by_exe_name(exe_name, case_sensitive) != 0;
}

namespace {

constexpr int kDesignWidth = 520, kDesignHeight = 372;

const QString kTitle = QStringLiteral("升级提示");

void notice(QWidget* parent, const QString& text) {
    services::current().message_box(text, kTitle, services::MsgIcon::Information, services::MsgButtons::Ok, parent);
}

// The body of a web address as bytes; empty when it cannot be fetched. It
// comes straight into memory, within the limits of a small file.
QByteArray http_read(const std::string& address) {
    if (!updates::is_web_address(address)) return {};
    const common::Result<std::string> body = common::download_url_to_bytes(address, common::kSmallFileLimits);
    return body ? QByteArray::fromStdString(*body) : QByteArray();
}

}  // namespace

UpdateWindow::UpdateWindow(QWidget* parent) : ui::WindowBase(QStringLiteral("窗口_升级提示"), parent) {
    setWindowTitle(kTitle);
    setFixedSize(kDesignWidth, kDesignHeight);

    编辑框_升级日志 = ui::named(new QTextEdit(this), "编辑框_升级日志");
    编辑框_升级日志->setGeometry(8, 8, 504, 296);
    编辑框_升级日志->setAcceptRichText(false);
    编辑框_升级日志->setReadOnly(true);
    编辑框_升级日志->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ui::set_accessible_name_from_caption(编辑框_升级日志, QStringLiteral("升级日志"));

    按钮_升级 = ui::make_button(this, "按钮_升级", QStringLiteral("立即升级"), 8, 320, 160, 40);
    按钮_忽略升级 = ui::make_button(this, "按钮_忽略升级", QStringLiteral("忽略本版"), 180, 320, 160, 40);
    按钮_取消 = ui::make_button(this, "按钮_取消", QStringLiteral("取消"), 352, 320, 160, 40);
    setTabOrder(编辑框_升级日志, 按钮_升级);
    setTabOrder(按钮_升级, 按钮_忽略升级);
    setTabOrder(按钮_忽略升级, 按钮_取消);
    ui::name_controls_from_captions(this);

    connect(按钮_升级, &QPushButton::clicked, this, [this] { upgrade_now(); });
    connect(按钮_忽略升级, &QPushButton::clicked, this, [this] { ignore_this_version(); });
    connect(按钮_取消, &QPushButton::clicked, this, [this] { cancel_upgrade(); });

    main_program_running = [] { return is_process_running(updates::kMainProgramName, false); };
}

std::string UpdateWindow::settings_path() const {
    return globals().program_folder + "/资源数据/mervo_setting.ini";
}

void UpdateWindow::check_published_version() {
    globals().update_ini_local_path = updates::local_version_file_path();
    remove_leftovers_of_killed_downloads();
    if (!main_program_running()) services::current().end_at_once();

    // A failed fetch leaves an older copy in place; that copy says nothing
    // about what is published now, so the published version reads as 0.
    const std::string& local = globals().update_ini_local_path;
    published_ = PublishedVersion();
    const bool fetched =
        !local.empty() && common::download_url_to_file(updates::version_file_address(), local, common::kSmallFileLimits);
    if (fetched) {
        const auto value = [&local](const char* key) {
            return engine::read_setting(local, updates::kPublishedSection, key);
        };
        published_.version_text = value(updates::kVersionKey);
        published_.change_log_address = value(updates::kChangeLogAddressKey);
        published_.setup_address = value(updates::kSetupAddressKey);
        published_.automatic = value(updates::kAutomaticKey);
    }
    const int installed =
        updates::version_number(engine::read_setting(settings_path(), updates::kInstalledSection, updates::kVersionKey));
    const int published = updates::version_number(published_.version_text);
    if (!fetched || installed >= published) services::current().end_at_once();

    const QString first_line = QStringLiteral("检查到新版本：\r\n");
    编辑框_升级日志->setPlainText(first_line);
    show();
    QByteArray log = http_read(published_.change_log_address);
    const qsizetype end = log.indexOf('\0');
    if (end >= 0) log.truncate(end);
    编辑框_升级日志->setPlainText(first_line +
                                  QString::fromStdString(common::gbk_to_utf8(std::string_view(log.constData(),
                                                                                               static_cast<size_t>(log.size())))));
}

void UpdateWindow::upgrade_now() {
    const std::string& address = published_.setup_address;
    if (!updates::is_web_address(address)) {
        notice(this, QStringLiteral("无法获取升级地址，请前往Korvath网站进行下载。"));
        services::current().open_with_desktop(updates::home_page());
        services::current().end_at_once();
    }
    if (published_.automatic != "1") {
        services::current().open_with_desktop(QString::fromStdString(address));
        services::current().end_at_once();
    }

    services::current().play_sound(QString::fromStdString(globals().program_folder + "/资源数据/音效/正在升级.wav"));
    const std::string setup = globals().program_folder + "/" + kSetupProgramName;
    // Only a file that the publisher signed is ever started; anything else
    // counts as a failed download and does not stay behind.
    // The setup program may take minutes on a slow line: a progress window
    // says so meanwhile, and the window keeps painting.
    // The user may stop it (取消, Esc, the close box).
    common::Status fetched;
    const QByteArray key = publisher_key_text();
    ui::run_with_progress(
        QStringLiteral("正在下载升级文件，请稍候……"),
        [&](common::ProgressCounter& progress) {
            fetched = fetch_setup_program(address, setup, key, &progress);
            return fetched.ok();
        },
        this, ui::Stopping::allowed);
    if (!fetched && fetched.fault() == common::Fault::Cancelled) {
        // The user chose to stop: nothing of the download stays, nothing is
        // started, and the window is back as before, for another choice.
        按钮_升级->setFocus();
        return;
    }
    if (!fetched) download_failed();
    services::current().start_program(QString::fromStdString(setup));
    services::current().end_at_once();
}

void UpdateWindow::remove_leftovers_of_killed_downloads() {
    // What an updater killed while it downloaded or checked the setup
    // program left beside it (up to the size of a setup program), and what a
    // killed fetch of the version file left in the temporary folder.
    common::remove_atomic_leftovers(globals().program_folder);
    remove_unverified_setup_program(globals().program_folder + "/" + kSetupProgramName);
    const std::string temporary = updates::temporary_folder();
    if (!temporary.empty()) common::remove_atomic_leftovers(temporary);
    // Updaters before this one named their partial setup programs
    // ".mervo-setup.run.download-<process>-<n>"; no updater writes such
    // files any more, so whatever is found of them is left over.
    const QDir folder(QString::fromStdString(globals().program_folder));
    const QString old_partial = QStringLiteral(".") + QString::fromLatin1(kSetupProgramName);
    for (const QString& name : folder.entryList({old_partial + QStringLiteral(".download-*"),
                                                 old_partial + QStringLiteral(".sig.download-*")},
                                                QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(folder.filePath(name));
}

void UpdateWindow::download_failed() {
    notice(this, QStringLiteral("下载升级文件失败，请访问Korvath手动下载。"));
    services::current().open_with_desktop(updates::home_page());
    services::current().end_at_once();
}

void UpdateWindow::ignore_this_version() {
    if (services::current().message_box(QStringLiteral("您确定要忽略本版升级吗？"), kTitle, services::MsgIcon::Question,
                                   services::MsgButtons::OkCancel, this) != services::MsgAnswer::Ok)
        return;
    if (!engine::write_setting(settings_path(), updates::kInstalledSection, updates::kVersionKey,
                           published_.version_text))
        return;
    notice(this, QStringLiteral("已忽略本版更新，如有需要可到Korvath下载最新版。\r\n网址：") + updates::maker_host_name());
    services::current().end_at_once();
}

void UpdateWindow::cancel_upgrade() { services::current().end_at_once(); }

int start_updater_program(int argc, char* argv[]) {
    globals().code_page = 936;
    QApplication application(argc, argv);
    globals().program_folder = common::program_folder();
    ui::install_font_substitutions();
    common::install_chinese_translation();

    UpdateWindow window;
    window.check_published_version();  // ends the program unless a newer version is published
    application.exec();
    globals().update_ini_local_path.clear();
    return 0;
}

}  // namespace updater
