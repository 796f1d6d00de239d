#pragma once
// 窗口_数据备份还原设置: the backup folder, the automatic-backup switch and
// mode, the backup by hand, and the start of restore and clearing of all data.
// Every setting is written as soon as its control changes.
#include "ui/window_base.h"
#include "archive/zip.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace shell {

// The seven lines of the hint box, joined by "\r\n".
extern const char* const kBackupHintText;

class BackupSettingsWindow : public ui::WindowBase {
public:
    explicit BackupSettingsWindow(QWidget* parent = nullptr);

    // ---- controls (design rectangles) ----
    QGroupBox* 分组框1 = nullptr;
    QGroupBox* 分组框2 = nullptr;
    QLabel* 透明标签1 = nullptr;
    QLineEdit* 编辑框_自动备份目录 = nullptr;
    QPushButton* 按钮_浏览自动备份数据库目录 = nullptr;
    QCheckBox* 选择框_自动备份开关 = nullptr;
    QLabel* 透明标签2 = nullptr;
    QComboBox* 组合框_备份方式 = nullptr;
    QPushButton* 按钮_立即备份 = nullptr;
    QPushButton* 按钮_还原数据库 = nullptr;
    QPushButton* 按钮_清空数据库 = nullptr;
    QPushButton* 按钮_打开数据文件夹 = nullptr;
    QPushButton* 按钮_打开备份文件夹 = nullptr;
    QTextEdit* 编辑框_提示 = nullptr;
    QPushButton* 按钮_取消 = nullptr;
    // The window's file dialogs (通用对话框_浏览) are the services' dialogs.
    archive::ZipUnit zip_unit;

    // ---- handlers ----
    void load_backup_settings();
    void backup_now();
    void toggle_auto_backup();
    void choose_backup_folder();
    void save_backup_mode();
    void open_case_data_folder();
    void open_backup_folder();
    void close_backup_window();
    void restore_backup();
    void clear_all_data();

private:
    void build_controls();
    void connect_handlers();
};

// Opens the window modally and returns when it is closed.
void open_backup_settings_window();

}  // namespace shell
