#pragma once
// 窗口_诊所信息配置: the clinic's particulars of the settings file (section
// 诊所机构信息). Loads the five keys when it is created, writes all of them on
// 确定; 取消 closes it without writing. Modal; not scaled to the screen DPI.
#include "ui/window_base.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace shell {

// Opens 窗口_诊所信息配置 modally and returns when it is closed.
void open_clinic_info_window();

class ClinicInfoWindow : public ui::WindowBase {
public:
    // Runs load_clinic_info.
    explicit ClinicInfoWindow(QWidget* parent = nullptr);

    QLabel* 透明标签1 = nullptr;
    QGroupBox* 分组框1 = nullptr;
    ui::LineBox* 编辑框_诊所名称 = nullptr;
    QLabel* 透明标签2 = nullptr;
    QGroupBox* 分组框2 = nullptr;
    ui::LineBox* 编辑框_诊所简称 = nullptr;
    QLabel* 透明标签3 = nullptr;
    QGroupBox* 分组框3 = nullptr;
    ui::LineBox* 编辑框_联系电话 = nullptr;
    QLabel* 透明标签4 = nullptr;
    QGroupBox* 分组框4 = nullptr;
    ui::LineBox* 编辑框_机构代码 = nullptr;
    QLabel* 透明标签5 = nullptr;
    QGroupBox* 分组框5 = nullptr;
    ui::LineBox* 编辑框_法人姓名 = nullptr;
    QPushButton* 按钮_确定 = nullptr;
    QPushButton* 按钮_取消 = nullptr;

    void load_clinic_info();
    void save_clinic_info();
};

}  // namespace shell
