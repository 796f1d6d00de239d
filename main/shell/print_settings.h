#pragma once
// 窗口_打印内容设置: the print-content settings of the settings file (section
// 打印内容): which parts of a case the report prints, the title of the
// prescription section, whether the remarks carry a title and whether the
// print date may be edited. Loads the keys when it is created, writes all of
// them on 确定; 取消 closes it without writing. Modal; not scaled to the
// screen DPI.
#include <array>

#include "ui/window_base.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace shell {

// Opens 窗口_打印内容设置 modally and returns when it is closed.
void open_print_settings_window();

// The twelve print switches in window order: control name, caption, key.
struct PrintSwitch {
    const char* control;
    const char* caption;
    const char* key;
};
extern const std::array<PrintSwitch, 12> kPrintSwitches;

class PrintSettingsWindow : public ui::WindowBase {
public:
    // Runs load_print_settings.
    explicit PrintSettingsWindow(QWidget* parent = nullptr);

    QLabel* 透明标签1 = nullptr;  // "打印内容开关："
    QCheckBox* 选择框_诊疗号 = nullptr;
    QCheckBox* 选择框_主诉 = nullptr;
    QCheckBox* 选择框_现病史 = nullptr;
    QCheckBox* 选择框_体格检查 = nullptr;
    QCheckBox* 选择框_既往史 = nullptr;
    QCheckBox* 选择框_诊断 = nullptr;
    QCheckBox* 选择框_治疗原则 = nullptr;
    QCheckBox* 选择框_处方 = nullptr;
    QCheckBox* 选择框_医生批注 = nullptr;
    QCheckBox* 选择框_备注 = nullptr;
    QCheckBox* 选择框_诊疗医师 = nullptr;
    QCheckBox* 选择框_就诊日期 = nullptr;
    QLabel* 透明标签2 = nullptr;  // "处方打印时的标题"
    QGroupBox* 分组框1 = nullptr;
    QComboBox* 组合框_处方处治显示选择 = nullptr;
    QLabel* 透明标签3 = nullptr;  // "是否显示备注标题"
    QGroupBox* 分组框2 = nullptr;
    QComboBox* 组合框_备注标题类型 = nullptr;
    QLabel* 透明标签4 = nullptr;  // "打印前是否编辑打印日期"
    QGroupBox* 分组框3 = nullptr;
    QComboBox* 组合框_打印日期 = nullptr;
    QPushButton* 按钮_确定 = nullptr;
    QPushButton* 按钮_取消 = nullptr;

    // The twelve check boxes in the order of kPrintSwitches.
    std::array<QCheckBox*, 12> switches() const;

    void load_print_settings();
    void save_print_settings();
};

}  // namespace shell
