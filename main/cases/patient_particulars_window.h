#pragma once
// 窗口_修改患者基本信息: changes the personal fields of the patient whose
// PatientKey is frame::app().current_patient_key (set by the main window from
// its selected row). The patient's 病例号 and 整段 are never changed here and
// his case records are not touched.
#include "ui/window_base.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace cases {

// Opens the window modally (services::current().run_modal) and returns when it has
// closed. Ends the program at once when no patient record carries
// current_patient_key, and when a save fails or its after-save backup fails.
void open_patient_particulars_window();

class PatientParticularsWindow : public ui::WindowBase {
public:
    // Builds the controls and runs load_patient_particulars.
    explicit PatientParticularsWindow(QWidget* parent = nullptr);

    ui::LineBox* 编辑框_姓名 = nullptr;
    QComboBox* 组合框_性别 = nullptr;
    QComboBox* 组合框_年龄 = nullptr;
    QComboBox* 组合框_民族 = nullptr;
    QComboBox* 组合框_婚姻状况 = nullptr;
    ui::LineBox* 编辑框_手机号 = nullptr;
    ui::LineBox* 编辑框_身份证号 = nullptr;
    ui::LineBox* 编辑框_家庭住址 = nullptr;
    ui::LineBox* 编辑框_职业 = nullptr;
    QPushButton* 按钮_确定修改 = nullptr;
    QPushButton* 按钮_取消 = nullptr;

    // Formats, the age list "0" .. "150", the controls filled from the patient
    // record (ends the program with "无法跳到记录号。" when there is none; a
    // patient file that cannot be read is said so, and the window does not
    // open), scaling.
    void load_patient_particulars();
    // Writes the nine personal fields back into the patient record in one
    // write, reports "患者基本信息修改成功！", refreshes the main list, runs the
    // after-save backup and closes the window. A write (or the look-up before
    // it) that fails stores nothing and says so with its cause; the window
    // stays open with what was typed.
    void save_patient_particulars();
    // Closes the window; nothing is saved.
    void cancel_patient_particulars();

    // False when the patient file could not be read as the window was made.
    bool opened() const { return !unreadable_; }

private:
    bool unreadable_ = false;
};

}  // namespace cases
