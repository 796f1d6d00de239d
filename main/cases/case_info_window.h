#pragma once
// 窗口_病例信息 (caption "病例信息"): one case record of one patient as a
// read-only text with the patient's particulars above it, and a copy of that
// text. The advanced query opens it modally after setting current_patient_key
// and selected_visit_time (frame::app()).
#include <string>

#include "common/datetime.h"
#include "common/result.h"
#include "ui/window_base.h"

class QPushButton;
class QTextEdit;

namespace cases {

// Opens 窗口_病例信息 modally for current_patient_key and selected_visit_time
// and returns when it is closed. When the patient record is missing it shows
// "未找到个人数据！" and the window is not shown.
void open_case_info_window();

// The case information text of the patient `key` at `visit` from 数据1 and
// 数据2: the patient part (age line "患者当前年龄：") and the first case block
// of that patient at that visit, ending with the physician's name; the patient
// part alone when no case record matches. False when the patient record is
// missing; a failure when a file could not be read.
common::Result<bool> case_info_text(const std::string& key, const common::DateTime& visit, std::string& text);

class CaseInfoWindow : public ui::WindowBase {
public:
    // Runs init_case_info.
    explicit CaseInfoWindow(QWidget* parent = nullptr);

    QTextEdit* 编辑框_内容 = nullptr;
    QPushButton* 按钮_复制病例信息 = nullptr;
    QPushButton* 按钮_关闭 = nullptr;

    void init_case_info();
    void copy_case_info_text();
    void close_case_info();

    bool closed_by_itself() const { return closed_by_itself_; }

private:
    bool closed_by_itself_ = false;
};

}  // namespace cases
