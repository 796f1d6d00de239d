#pragma once
// 窗口_医师管理: the clinic's physicians (数据3) — list, add, delete, copy.
//
// The window is modal; whoever opens it (the menu item 医师管理 or the
// start-up checks) waits until it closes. From its creation 数据3 is the
// current database. Closing it by the title-bar close box while no physician
// is on file asks whether to go on adding and ends the program at once on No;
// its button 关闭 closes it without asking.
#include <QString>

#include "ui/window_base.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace ui {
class LineBox;
}

namespace shell {

class RichEditBox;

// Opens 窗口_医师管理 modally (through services::current().run_modal) and returns
// when it is closed: true when 数据3 holds at least one physician afterwards.
// Ends the program at once (services::current().end_at_once) when 数据3 cannot be
// made current, and when the user answers No to the close-box question while
// no physician is on file.
bool open_physician_management_window();

// Installs the hooks frame::hook::kPhysicians, kClinicInfo and kPrintContent
// (main/frame/hooks.h) that open the three windows of physician management,
// clinic information and print content.
void install_physician_and_settings_windows();

// The staff number proposed for the next physician: "0" followed by the
// record count plus 1 (no physician: "01"; nine: "010").
QString proposed_staff_number(int record_count);

// The clipboard text of 复制医师信息 from the six cells of a list row.
QString physician_info_text(const QString& name, const QString& sex, const QString& mobile,
                            const QString& staff_number, const QString& id_number,
                            const QString& speciality);

class PhysicianWindow : public ui::WindowBase {
public:
    // Runs init_physician_window (ends the program when 数据3 cannot be made
    // current).
    explicit PhysicianWindow(QWidget* parent = nullptr);

    QLabel* 透明标签2 = nullptr;
    QLabel* 透明标签1 = nullptr;
    QGroupBox* 分组框1 = nullptr;
    ui::LineBox* 编辑框_姓名 = nullptr;
    QLabel* 透明标签3 = nullptr;
    QGroupBox* 分组框2 = nullptr;
    QComboBox* 组合框_性别 = nullptr;
    QLabel* 透明标签6 = nullptr;
    QGroupBox* 分组框6 = nullptr;
    ui::LineBox* 编辑框_手机号 = nullptr;
    QLabel* 透明标签4 = nullptr;
    QGroupBox* 分组框3 = nullptr;
    ui::LineBox* 编辑框_工号 = nullptr;
    QLabel* 透明标签5 = nullptr;
    QGroupBox* 分组框4 = nullptr;
    ui::LineBox* 编辑框_身份证号 = nullptr;
    QLabel* 透明标签11 = nullptr;
    QGroupBox* 分组框11 = nullptr;
    RichEditBox* 编辑框_特长 = nullptr;
    QPushButton* 按钮_添加医师 = nullptr;
    QTreeWidget* 列表框_医师信息 = nullptr;
    QPushButton* 按钮_复制医师信息 = nullptr;
    QPushButton* 按钮_删除选中医师 = nullptr;
    QPushButton* 按钮_关闭 = nullptr;

    void init_physician_window();
    void reload_physician_list();
    void add_physician();
    void delete_selected_physician();
    void copy_physician_info();
    void close_physician_window();
    bool confirm_physician_window_close();

protected:
    bool may_close() override { return confirm_physician_window_close(); }
};

}  // namespace shell
