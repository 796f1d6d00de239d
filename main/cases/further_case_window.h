#pragma once
// 窗口_增加病例记录: a further case record for a patient on file, and
// add_case_record_for_selected_patient, the main window's command that checks
// the patient's age against his ID-card number and opens the window.
//
// Also the form that this window shares with 窗口_编辑病例 (CaseFormWindow:
// case number, physician, the nine case texts, the visit date and time, the
// two buttons), and install_case_edit_windows, which plugs the further-record
// command and the particulars window into the main window.
#include <QString>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "ui/line_box.h"
#include "engine/record_db.h"
#include "main/frame/main_window_port.h"
#include "ui/window_base.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTextEdit;


namespace cases {

// Sets the hooks frame::hook::kAddCaseRecord (add_case_record_for_selected_patient
// on the main window's patient list) and frame::hook::kPatientParticulars
// (open_patient_particulars_window).
void install_case_edit_windows();

// The main window's 增加病例记录 on the patient list of `main`:
// - no selected row: "请在列表中选择患者。" ("提示"), focus to the list, done;
// - current_patient_key := column 3 (病历号) of the selected row;
// - when the patient's 身份证号 has at least 18 bytes, id_age := current year -
//   the birth year in bytes 7 to 10; outside 0 .. 151 the notice "您的身份证号
//   填写有误，建议修改患者个人信息。" comes and the window is not opened; when
//   id_age differs from the stored 年龄 the user is asked whether to store it;
//   a failed write shows "写年龄错误。" and the window is not opened;
// - then the window opens modally (open_case_record_window).
void add_case_record_for_selected_patient(frame::MainWindowPort& main);
// The same on the patient list of the open main window (nothing when the
// main window is not open).
void add_case_record_for_selected_patient();

// Opens 窗口_增加病例记录 modally for current_patient_key and returns when it
// has closed.
void open_case_record_window();

// The fields and buttons that the further-record and the edit window share,
// all made by build_case_form at their design places.
class CaseFormWindow : public ui::WindowBase {
public:
    ui::LineBox* 编辑框_诊疗号 = nullptr;
    QComboBox* 组合框_诊疗医师 = nullptr;
    ui::LineBox* 编辑框_就诊日期 = nullptr;
    QComboBox* 组合框_小时 = nullptr;
    QComboBox* 组合框_分钟 = nullptr;
    QTextEdit* 编辑框_主诉 = nullptr;
    QTextEdit* 编辑框_现病史 = nullptr;
    QTextEdit* 编辑框_体格检查 = nullptr;
    QTextEdit* 编辑框_既往史 = nullptr;
    QTextEdit* 编辑框_诊断 = nullptr;
    QTextEdit* 编辑框_治疗原则 = nullptr;
    QTextEdit* 编辑框_处方 = nullptr;
    QTextEdit* 编辑框_医生批注 = nullptr;
    QTextEdit* 编辑框_备注 = nullptr;
    QPushButton* 按钮_确定添加 = nullptr;
    QPushButton* 按钮_取消 = nullptr;

    // The nine case boxes in the order of their record fields (主诉 .. 备注).
    std::vector<QTextEdit*> case_boxes() const;
    // The eleven boxes that take the entry text format: 诊疗号, 就诊日期 and
    // the nine case boxes.
    std::vector<QWidget*> entry_boxes() const;
    // The fourteen fields of a CaseRecord from the controls, with the key,
    // the age and the visit given.
    std::vector<engine::Value> case_record_values(const std::string& patient_key, int age,
                                              const common::DateTime& visit) const;
    // False when the window could not be prepared because a file could not be
    // read (it said so): the opener does not show it.
    bool opened() const { return !unreadable_; }

protected:
    CaseFormWindow(const QString& name, int design_width, int design_height, QWidget* parent);
    // Today's date in the date box; hours and minutes listed with the current
    // ones selected; the physicians listed (ends the program when 数据3
    // cannot be made current); the default character format in the eleven
    // boxes.
    void fill_visit_and_physicians();
    // Copies the case number and the nine texts of a case record into the
    // boxes.
    void show_case_texts(const engine::RecordView& record, bool with_case_number);
    // A file that could not be read, said over the window.
    void report_unreadable(const common::Failure& failure);

    QLabel* 标签_时 = nullptr;
    QLabel* 标签_分 = nullptr;
    // The top row ends here: a derived window may put more fields after it.
    int top_row_end_ = 0;
    bool unreadable_ = false;
};

class FurtherCaseWindow : public CaseFormWindow {
public:
    // Builds the controls and runs prepare_case_record_window (which may ask
    // whether to import the patient's last case record).
    explicit FurtherCaseWindow(QWidget* parent = nullptr);

    // Formats, today's date, hours and minutes, physicians; the caption
    // "患者：" + 姓名 + "；病例记录增加" and current_patient_age from the patient
    // record; scaling; the question "是否导入该患者最后一条病例？" and, on Yes,
    // the texts of the patient's case record with the highest record number.
    void prepare_case_record_window();
    // Refuses when all nine case boxes are empty or the date box does not hold
    // a date (visit_to_store); otherwise adds the case record to 数据2, refreshes the main list, reports "患者病例添加成功！",
    // runs the after-save backup and closes the window. An add that fails
    // stores nothing, says "病例数据添加失败！" with its cause and leaves the
    // window open as typed.
    void save_case_record();
    // Empties current_patient_key and closes the window without saving.
    void cancel_case_record();
};

}  // namespace cases
