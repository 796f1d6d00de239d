#pragma once
// 窗口_主窗口: the start window of the main program and its only window that is
// not modal. Its start-up and ending, the patient list and search, patient
// deletion and copies, menus, tray icon, hot key, hiding and showing all
// windows, and the anchoring of its controls.
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

#include "main/frame/anchor_layout.h"
#include "main/frame/main_window_port.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTimer;
class QTreeView;

namespace ui {
class LineBox;
class TextRows;
class TextTableModel;
}

namespace shell {

// The program's windows in the order in which hiding and showing all visits them.
extern const QStringList kProgramWindowNames;

// The guard name of the main program.
inline constexpr const char* kGuardName = "mervo病例管理系统-Korvath荣誉开发-作者：Dovik。";

// The main window's anchoring layout (one object for the program).
AnchorLayout& main_window_layout();

// True for an http or https address with a host.
bool is_web_address(const QString& address);

// The text of 复制全部个人信息 from the fields of a patient record.
QString patient_info_text(const std::string& name, int sex, int age, const std::string& nation,
                          int marital_status, const std::string& phone, const std::string& id_number,
                          const std::string& address, const std::string& occupation);

class MainWindow : public QMainWindow, public frame::MainWindowPort {
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // ---- controls (design rectangles in the client area) ----
    QWidget* client = nullptr;  // the client area below the menu bar
    QGroupBox* 分组框1 = nullptr;
    QGroupBox* 分组框2 = nullptr;
    QLabel* 标签_热键标签 = nullptr;
    QLabel* 透明标签1 = nullptr;
    ui::LineBox* 编辑框_搜索 = nullptr;
    QPushButton* 按钮_搜索患者 = nullptr;
    QPushButton* 按钮_新建病例 = nullptr;
    QPushButton* 按钮_刷新 = nullptr;
    QPushButton* 按钮_病例高级查询 = nullptr;
    QTreeView* 列表框_患者信息 = nullptr;
    QPushButton* 按钮_增加病例记录 = nullptr;
    QPushButton* 按钮_修改患者基本信息 = nullptr;
    QPushButton* 按钮_删除患者 = nullptr;
    QTimer* 时钟_添加医师 = nullptr;
    QTimer* 时钟_更新 = nullptr;

    // ---- menu bar ----
    QMenu* 菜单_查看 = nullptr;
    QAction* 菜单_数据概览 = nullptr;
    QAction* 菜单_打开病例数据目录 = nullptr;
    QAction* 菜单_打开快捷短语目录 = nullptr;
    QMenu* 菜单_选项 = nullptr;
    QAction* 菜单_诊所信息设置 = nullptr;
    QAction* 菜单_快捷短语管理 = nullptr;
    QAction* 菜单_数据备份还原设置 = nullptr;
    QAction* 菜单_医师管理 = nullptr;
    QAction* 菜单_打印内容设置 = nullptr;
    QMenu* 菜单_患者查询模糊搜索 = nullptr;
    QAction* 菜单_姓名或手机号模糊搜索 = nullptr;
    QAction* 菜单_病例号模糊搜索 = nullptr;
    QMenu* 菜单_关于 = nullptr;
    QAction* 菜单_检查更新 = nullptr;
    QAction* 菜单_官方网站 = nullptr;
    QAction* 菜单_软件帮助 = nullptr;
    QAction* 菜单_关于程序 = nullptr;

    // ---- pop-up menus and tray ----
    QMenu* 患者列表框菜单 = nullptr;
    QAction* 菜单_复制患者姓名 = nullptr;
    QAction* 菜单_复制患者手机号 = nullptr;
    QAction* 菜单_复制患者病历号 = nullptr;
    QAction* 菜单_复制全部个人信息 = nullptr;
    QMenu* 托盘菜单 = nullptr;
    QAction* 托盘_新建病例 = nullptr;
    QAction* 托盘_病例高级查询 = nullptr;
    QAction* 托盘_显示隐藏主窗口 = nullptr;
    QAction* 托盘_官方网站 = nullptr;
    QAction* 托盘_检查更新 = nullptr;
    QAction* 托盘_关于 = nullptr;
    QAction* 托盘_退出 = nullptr;
    QSystemTrayIcon* 托盘图标 = nullptr;

    // The single-instance guard of the start-up (tests replace it).
    std::function<void()> run_single_instance_guard;

    // ---- start-up and ending ----
    void start_up_main_window();
    void prepare_program_environment();
    bool confirm_main_window_close();
    void exit_from_tray_menu();
    void shut_down_main_window();
    void startup_checks();
    void start_updater();

    // ---- patient list and search ----
    void reload_patient_list() override;
    QWidget* patient_list_control() override;
    QString selected_patient_key() const override;
    void patient_search();
    void toggle_name_or_phone_fuzzy_search();
    void toggle_case_number_fuzzy_search();
    void refresh_patient_list();
    void open_case_view_for_selected_patient();
    void show_patient_list_menu();

    // ---- deletion and copies ----
    void delete_patient();
    void copy_patient_name();
    void copy_patient_phone();
    void copy_patient_key();
    void copy_patient_info();

    // ---- commands, tray and hot key ----
    void hide_all_windows();
    void show_all_windows();
    void toggle_all_windows();
    void instance_guard_callback();
    // kind: 1 left button released, 2 left double click, 3 right button or context-menu key.
    void handle_tray_event(int kind);
    void handle_hot_key(int id);
    void new_case_from_tray_menu();
    void advanced_query_from_tray_menu();
    void show_hide_from_tray_menu();
    void check_for_update_from_tray_menu();
    void about_from_tray_menu();
    void open_new_case_window();
    void open_advanced_query();
    void add_case_record_for_selected_patient();
    void modify_selected_patient();
    void open_data_overview();
    void open_clinic_info_settings();
    void open_backup_restore_settings();
    void open_physician_management();
    void open_print_content_settings();
    void start_phrase_manager();
    void check_for_update();
    void open_case_data_folder_from_menu();
    void open_phrase_folder();
    void open_help_document();
    void open_home_page();
    void show_about_box();
    // Brings the program forward for a second copy of it: restored when
    // minimised, an open modal window on top; hidden in the tray, it stays hidden.
    void activate_for_second_copy();

    // ---- anchoring ----
    void register_main_window_layout();
    void relayout_main_window();

    // The selected row of the patient list, -1 when none.
    int selected_patient_row() const;
    // The text of a cell of the patient list (columns 姓名, 性别, 手机号, 病历号,
    // 诊断); empty outside the rows.
    QString patient_cell(int row, int column) const;

    // Limited to the screen when first shown (ui/screen_fit.h).
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void guard_single_instance();
    void build_controls();
    void build_menus();
    void build_tray();
    void connect_handlers();
    void set_fuzzy_checks(bool name_or_phone, bool case_number);
    void show_search_result(ui::TextRows rows);
    void copy_selected_cell(int column);

    ui::TextTableModel* patient_rows_ = nullptr;  // the rows of 列表框_患者信息

    bool closing_ = false;
    int hot_key_registration_ = 0;
};

}  // namespace shell
