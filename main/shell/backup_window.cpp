#include "main/shell/backup_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <filesystem>
#include <memory>
#include <system_error>

#include "common/files.h"
#include "records/records.h"
#include "main/frame/anchor_layout.h"
#include "main/frame/app_context.h"
#include "main/shell/backup.h"
#include "main/shell/backup_archive.h"
#include "main/shell/restore.h"
#include "ui/controls.h"
#include "services/services.h"

namespace shell {

const char* const kBackupHintText =
    "提示：\r\n"
    "1、自动备份需您设置需要备份的目录且勾选开启自动备份才可以生效。\r\n"
    "2、自动备份的目录建议选择除C盘外的其他盘符。\r\n"
    "3、如想取消自动备份，将自动备份开关关闭即可取消。\r\n"
    "4、自动备份的内容包括患者的个人信息及病例数据，医师数据，不会自动备份快捷短语。"
    "如想备份快捷短语请自行去程序的目录下手动复制快捷短语文件夹进行保存。\r\n"
    "5、如想还原备份数据，请点击还原备份数据按钮，按照提示浏览您要还原的备份，点击确定后就会还原。\r\n"
    "6、如想清空全部数据，请点击清空全部数据按钮，该操作十分危险，如您没做备份，"
    "清空数据将会删除全部的医师数据及患者的全部数据。";

namespace {

constexpr int kClientWidth = 816, kClientHeight = 776;

// A character format as the default of a rich edit box: face, size, effects
// (1 bold, 2 italic, 4 underline, 8 strike-out) and colour (0x00BBGGRR;
// 0xFF000000 keeps the box's own colour).
void set_default_char_format(QTextEdit* box, const frame::CharFormat& format) {
    QTextCharFormat chars;
    chars.setFontFamilies({QString::fromStdString(format.face)});
    chars.setFontPointSize(format.size);
    chars.setFontWeight((format.effects & 1) ? QFont::Bold : QFont::Normal);
    chars.setFontItalic((format.effects & 2) != 0);
    chars.setFontUnderline((format.effects & 4) != 0);
    chars.setFontStrikeOut((format.effects & 8) != 0);
    if (format.colour != 0xFF000000u)
        chars.setForeground(QColor(format.colour & 0xFF, (format.colour >> 8) & 0xFF, (format.colour >> 16) & 0xFF));
    QFont font(QString::fromStdString(format.face));
    font.setPointSize(format.size);
    box->document()->setDefaultFont(font);
    QTextCursor all(box->document());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(chars);
    box->mergeCurrentCharFormat(chars);
}

}  // namespace

BackupSettingsWindow::BackupSettingsWindow(QWidget* parent)
    : ui::WindowBase(QStringLiteral("窗口_数据备份还原设置"), parent) {
    setWindowTitle(QString());  // the window has no caption
    setAccessibleName(QStringLiteral("数据备份还原设置"));
    resize(kClientWidth, kClientHeight);
    build_controls();
    connect_handlers();
    load_backup_settings();
}

void BackupSettingsWindow::build_controls() {
    // The group boxes lie behind the controls that cover them: made first.
    分组框1 = ui::make_group_box(this, "分组框1", QStringLiteral("数据库自动备份目录"), 224, 24, 416, 40);
    分组框2 = ui::make_group_box(this, "分组框2", QStringLiteral("备份方式"), 224, 160, 416, 40);

    透明标签1 = ui::named(new QLabel(QStringLiteral("自动备份目录："), this), "透明标签1");
    透明标签1->setGeometry(16, 20, 200, 48);
    透明标签1->setAttribute(Qt::WA_TranslucentBackground);
    编辑框_自动备份目录 = ui::named(new QLineEdit(this), "编辑框_自动备份目录");
    编辑框_自动备份目录->setGeometry(216, 16, 432, 56);
    编辑框_自动备份目录->setReadOnly(true);
    透明标签1->setBuddy(编辑框_自动备份目录);
    编辑框_自动备份目录->setAccessibleDescription(分组框1->title());
    按钮_浏览自动备份数据库目录 =
        ui::make_button(this, "按钮_浏览自动备份数据库目录", QStringLiteral("浏览"), 664, 16, 136, 56);

    选择框_自动备份开关 = ui::named(new QCheckBox(QStringLiteral("开启自动备份"), this), "选择框_自动备份开关");
    选择框_自动备份开关->setGeometry(16, 88, 320, 48);

    透明标签2 = ui::named(new QLabel(QStringLiteral("备份方式："), this), "透明标签2");
    透明标签2->setGeometry(16, 156, 200, 48);
    透明标签2->setAttribute(Qt::WA_TranslucentBackground);
    组合框_备份方式 = ui::make_list(this, "组合框_备份方式", 216, 152, 432, 56);
    // The design holds the items: the first is selected until the settings load.
    ui::fill_combo(组合框_备份方式,
                   {QStringLiteral("每天首次退出程序时"), QStringLiteral("每天首次启动程序时"),
                    QStringLiteral("新建数据时(不推荐)")},
                   0);
    透明标签2->setBuddy(组合框_备份方式);
    组合框_备份方式->setAccessibleDescription(分组框2->title());

    按钮_立即备份 = ui::make_button(this, "按钮_立即备份", QStringLiteral("立即备份"), 16, 232, 248, 64);
    按钮_还原数据库 = ui::make_button(this, "按钮_还原数据库", QStringLiteral("还原备份数据"), 280, 232, 248, 64);
    按钮_清空数据库 = ui::make_button(this, "按钮_清空数据库", QStringLiteral("清空全部数据"), 544, 232, 256, 64);
    按钮_打开数据文件夹 =
        ui::make_button(this, "按钮_打开数据文件夹", QStringLiteral("打开数据文件夹"), 16, 312, 384, 64);
    按钮_打开备份文件夹 =
        ui::make_button(this, "按钮_打开备份文件夹", QStringLiteral("打开备份文件夹"), 416, 312, 384, 64);

    编辑框_提示 = ui::named(new QTextEdit(this), "编辑框_提示");
    编辑框_提示->setGeometry(16, 392, 784, 296);
    编辑框_提示->setAcceptRichText(false);
    编辑框_提示->setReadOnly(true);  // a fixed hint, readable and selectable from the keyboard
    编辑框_提示->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    编辑框_提示->setPlainText(QString::fromUtf8(kBackupHintText));
    编辑框_提示->setAccessibleName(QStringLiteral("提示"));

    按钮_取消 = ui::make_button(this, "按钮_取消", QStringLiteral("关闭"), 664, 704, 136, 56);

    QWidget* order[] = {编辑框_自动备份目录, 按钮_浏览自动备份数据库目录, 选择框_自动备份开关, 组合框_备份方式,
                        按钮_立即备份,       按钮_还原数据库,           按钮_清空数据库,     按钮_打开数据文件夹,
                        按钮_打开备份文件夹, 编辑框_提示,               按钮_取消};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
    ui::name_controls_from_captions(this);
}

void BackupSettingsWindow::connect_handlers() {
    auto clicked = [this](QPushButton* button, void (BackupSettingsWindow::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    clicked(按钮_浏览自动备份数据库目录, &BackupSettingsWindow::choose_backup_folder);
    clicked(按钮_立即备份, &BackupSettingsWindow::backup_now);
    clicked(按钮_还原数据库, &BackupSettingsWindow::restore_backup);
    clicked(按钮_清空数据库, &BackupSettingsWindow::clear_all_data);
    clicked(按钮_打开数据文件夹, &BackupSettingsWindow::open_case_data_folder);
    clicked(按钮_打开备份文件夹, &BackupSettingsWindow::open_backup_folder);
    clicked(按钮_取消, &BackupSettingsWindow::close_backup_window);
    // A click (mouse, or Space through its key handler) has changed the check
    // mark before the handler reads it.
    connect(选择框_自动备份开关, &QCheckBox::clicked, this, [this] { toggle_auto_backup(); });
    ui::on_key(选择框_自动备份开关, Qt::Key_Space, [this] { 选择框_自动备份开关->click(); });
    connect(组合框_备份方式, &QComboBox::currentIndexChanged, this, [this] { save_backup_mode(); });
}

void BackupSettingsWindow::load_backup_settings() {
    set_default_char_format(编辑框_提示, frame::app().entry_text_format);
    编辑框_自动备份目录->setText(QString::fromStdString(read_backup_setting(kBackupFolderKey)));
    选择框_自动备份开关->setChecked(read_backup_setting(kBackupSwitchKey) == kSwitchOn);
    const std::string mode = read_backup_setting(kBackupModeKey);
    const QSignalBlocker quiet(组合框_备份方式);  // loading is no change of the mode
    if (mode == kModeAtExit || mode == kModeAtStart || mode == kModeAfterSave) {
        组合框_备份方式->setCurrentIndex(std::stoi(mode));
    } else {
        组合框_备份方式->setCurrentIndex(0);
        write_backup_setting(kBackupModeKey, kModeAtExit);  // not tested
    }
    scale_window_for_dpi(this, 100);
}

void BackupSettingsWindow::backup_now() {
    // Whatever the switch and the mode.
    close_databases_for_backup();
    BackupFailure why;
    if (!make_backup_archive(zip_unit, &why)) {
        // Only a full disk comes back: the databases open again and the user
        // can make room or choose another folder.
        report_backup_failure_and_end(why);
        records::open_all_databases(frame::app().case_data_folder, frame::app().phrase_folder);
        return;
    }
    records::open_all_databases(frame::app().case_data_folder, frame::app().phrase_folder);
    services::current().message_box(QStringLiteral("备份成功！"), QStringLiteral("恭喜"), services::MsgIcon::Information,
                               services::MsgButtons::Ok, this);
}

void BackupSettingsWindow::toggle_auto_backup() {
    if (编辑框_自动备份目录->text().isEmpty()) {
        // The switch is not written: the box shows the stored switch again
        // before the message is read, so it never reads "on" while no
        // automatic backup runs. With the folder chosen the user switches it
        // on as the message says.
        选择框_自动备份开关->setChecked(read_backup_setting(kBackupSwitchKey) == kSwitchOn);
        services::current().message_box(QStringLiteral("请选择自动备份目录后在开启自动备份。"), QStringLiteral("提示"),
                                   services::MsgIcon::Information, services::MsgButtons::Ok, this);
        choose_backup_folder();
        return;
    }
    if (!write_backup_setting(kBackupSwitchKey, 选择框_自动备份开关->isChecked() ? kSwitchOn : kSwitchOff)) {
        services::current().message_box(QStringLiteral("写配置项失败。"), QStringLiteral("错误"), services::MsgIcon::Error,
                                   services::MsgButtons::Ok, this);
        services::current().end_at_once();
    }
}

void BackupSettingsWindow::choose_backup_folder() {
    const std::string current = read_backup_setting(kBackupFolderKey);
    if (common::folder_exists(current)) {
        const QString question = QStringLiteral("您现有的备份目录为： ") + QString::fromStdString(current) +
                                 QStringLiteral("\r\n您确定要更换备份目录吗？");
        if (services::current().message_box(question, QString(), services::MsgIcon::Question, services::MsgButtons::OkCancel, this) !=
            services::MsgAnswer::Ok)
            return;
    }
    // The user names a new folder in a save dialog; it is created and becomes
    // the backup folder.
    const QString proposed = QDir::homePath() + QStringLiteral("/mervo病例管理数据备份");
    const QString chosen = services::current().save_file_name(this, QStringLiteral("请选择数据库备份目录"), proposed,
                                                         QStringLiteral("备份文件(*.zip)"));
    if (chosen.isEmpty()) return;
    // A backup folder inside the case folder would put every earlier archive
    // into each new one.
    if (lies_in_case_folder(chosen.toStdString(), frame::app().case_data_folder)) {
        services::current().message_box(QStringLiteral("备份目录不能设在病例数据文件夹之内，否则每次备份都会把以前的备份"
                                                  "再装进去。请重新选择备份目录。"),
                                   QStringLiteral("错误"), services::MsgIcon::Error, services::MsgButtons::Ok, this);
        return;
    }
    编辑框_自动备份目录->setText(chosen);

    // One level only; a folder that exists already counts as a failure.
    std::error_code ec;
    if (!std::filesystem::create_directory(std::filesystem::path(chosen.toStdString()), ec) || ec) {
        services::current().message_box(QStringLiteral("创建备份目录失败，请重新选择备份目录。\r\n"
                                                  "提示：请不要选择系统目录，推荐选择除C盘外的其他盘符或文档。"),
                                   QStringLiteral("错误"), services::MsgIcon::Error, services::MsgButtons::Ok, this);
        return;
    }
    if (!write_backup_setting(kBackupFolderKey, 编辑框_自动备份目录->text().toStdString())) {
        services::current().message_box(QStringLiteral("备份目录配置文件书写失败。"), QStringLiteral("错误"),
                                   services::MsgIcon::Error, services::MsgButtons::Ok, this);
        services::current().end_at_once();
    }
}

void BackupSettingsWindow::save_backup_mode() {
    // A new mode backs up on its first occasion, even on a day that had one.
    write_backup_setting(kLastDailyBackupKey, std::string());  // not tested
    static const char* const modes[] = {kModeAtExit, kModeAtStart, kModeAfterSave};
    const int index = 组合框_备份方式->currentIndex();
    if (index < 0 || index > 2) return;
    if (!write_backup_setting(kBackupModeKey, modes[index])) {
        services::current().message_box(QStringLiteral("备份方式配置文件书写失败。"), QStringLiteral("错误"),
                                   services::MsgIcon::Error, services::MsgButtons::Ok, this);
        services::current().end_at_once();
    }
}

void BackupSettingsWindow::open_case_data_folder() {
    services::current().open_with_desktop(QString::fromStdString(frame::app().case_data_folder));
}

void BackupSettingsWindow::open_backup_folder() {
    // The folder shown, not the stored setting.
    services::current().open_with_desktop(编辑框_自动备份目录->text());
}

void BackupSettingsWindow::close_backup_window() { close_now(); }

void BackupSettingsWindow::restore_backup() { shell::restore_backup(this, 编辑框_自动备份目录->text(), zip_unit); }

void BackupSettingsWindow::clear_all_data() { shell::clear_all_data(this); }

void open_backup_settings_window() {
    auto window = std::make_unique<BackupSettingsWindow>();
    services::current().run_modal(window.get());
}

}  // namespace shell
