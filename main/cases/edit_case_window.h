#pragma once
// 窗口_编辑病例: changes one stored case record in place.
//
// The opener sets frame::app().selected_case_record_no (the record number of
// the case in 数据2) and frame::app().current_patient_key (its patient), opens
// the window with open_edit_case_window() and refreshes its own view when the
// call returns. The window shows the record as it is stored: its case number,
// the nine case texts, its age, its visit (date, hour and minute) and its
// physician, also one who is no longer on file. A save stores what the
// controls then hold; a visit whose date and time were left as shown keeps
// its stored value to the second.
#include <string>

#include "main/cases/further_case_window.h"

namespace cases {

// Opens 窗口_编辑病例 modally (services::current().run_modal) for record
// selected_case_record_no of 数据2 and returns when it has closed. Ends the
// program at once when 数据3 cannot be made current, when the record a save
// would overwrite is no longer the one shown, and when the after-save backup
// fails. A file that cannot be read as the window is made opens no window.
void open_edit_case_window();

class EditCaseWindow : public CaseFormWindow {
public:
    // Builds the controls and runs prepare_edit_case_window.
    explicit EditCaseWindow(QWidget* parent = nullptr);

    QComboBox* 组合框_年龄 = nullptr;

    // Caption "编辑" + the patient's 姓名 + "病例"; hour and minute lists, age
    // list "0" .. "120", physicians, formats; the case number, the nine texts,
    // the age, the visit and the physician of the record; scaling.
    void prepare_edit_case_window();
    // Overwrites record selected_case_record_no of 数据2 with the fourteen
    // fields of the window, reports "编辑成功！", runs the after-save backup
    // and closes the window. A changed visit that does not read as a date is
    // refused (visit_to_store) and nothing is written. The record keeps its own 病例号 (the case stays
    // with its patient); a record number that names no record, or a record
    // that holds another patient's case by now, counts as a failed overwrite
    // ("编辑失败。", the program ends) and nothing is written. A read or write
    // of the file that fails stores nothing, says "编辑失败。" with its cause,
    // and leaves the window open as typed.
    void save_edited_case();
    // Closes the window; nothing is saved.
    void cancel_edit_case();

    // True while the date box, the hour and the minute show the stored visit.
    bool visit_untouched() const;

private:
    std::string record_key_;
    common::DateTime stored_visit_;
    QString shown_date_;
    int shown_hour_ = -1, shown_minute_ = -1;
    bool record_found_ = false;  // the record number named a record of 数据2
};

}  // namespace cases
