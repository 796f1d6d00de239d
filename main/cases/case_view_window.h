#pragma once
// 窗口_病例查看: all case records of one patient (current_patient_key), or one
// visit of his, as one read-only text; copy, edit and deletion of the shown
// visit, and the case report with its print date.
//
// The main window's patient list opens it modally through the hook
// frame::hook::kCaseView after setting current_patient_key.
#include <QString>

#include <cstdint>
#include <vector>

#include "main/cases/case_text.h"
#include "main/frame/app_context.h"
#include "ui/window_base.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;

namespace cases {

// Installs the hooks frame::hook::kCaseView (窗口_病例查看) and
// frame::hook::kDataOverview (窗口_数据概览) of main/frame/hooks.h.
void install_case_view_windows();

// Opens 窗口_病例查看 modally (services::current().run_modal) for
// current_patient_key and returns when it is closed. A window that closes
// while it opens (no patient record) is not shown.
void open_case_view_window();

// Makes a text box the read-only, word-wrapped text box of the case windows,
// with the background colour red 227, green 255, blue 253.
void prepare_read_only_text_box(QTextEdit* box);
void prepare_read_only_text_box(QPlainTextEdit* box);
// The character format of the case view and the case information text:
// 微软雅黑, 36 points, bold, black.
frame::CharFormat case_text_format();

// The first item of 组合框_日期.
inline constexpr char kAllCaseRecordsItem[] = "全部病例记录";

class CaseViewWindow : public ui::WindowBase {
public:
    // Runs init_case_view.
    explicit CaseViewWindow(QWidget* parent = nullptr);

    QLabel* 透明标签1 = nullptr;
    QGroupBox* 分组框1 = nullptr;
    QComboBox* 组合框_日期 = nullptr;
    QPushButton* 按钮_复制病例 = nullptr;
    QPushButton* 按钮_编辑病例 = nullptr;
    QPushButton* 按钮_删除病例 = nullptr;
    // The text of a thousand visits runs to a quarter of a million characters:
    // a plain-text box lays out only the lines it shows (a rich edit box lays
    // out the whole text once it is shown, some hundred milliseconds in which
    // the screen reader waits for the answers it asks for).
    QPlainTextEdit* 编辑框_内容 = nullptr;
    QPushButton* 按钮_打印导出 = nullptr;
    QLabel* 透明标签2 = nullptr;
    QGroupBox* 分组框2 = nullptr;
    ui::LineBox* 编辑框_打印日期 = nullptr;

    void init_case_view();
    // False (after saying so) when 数据2 could not be read.
    bool fill_case_date_list();
    void show_case_view_text();
    void edit_case_from_view();
    void delete_case_from_view();
    void copy_case_view_text();
    void print_or_export_case_view();

    // True once the window has closed itself (also while it was being opened).
    bool closed_by_itself() const { return closed_by_itself_; }
    // The record number in 数据2 of the visit shown; 0 in all-records mode and
    // while the chosen visit was not found.

private:
    void build_controls();
    void close_by_itself();
    // Finds the patient record of current_patient_key (it becomes current).
    common::Result<bool> find_shown_patient(engine::Database& patients);
    // True while nothing has been written to 数据2 since the date list was
    // made: its case records are then exactly those a look-up would find.
    bool cases_as_listed(engine::Database& cases);

    bool closed_by_itself_ = false;
    int shown_record_no_ = 0;
    // The patient's case records behind the items of 组合框_日期 (item i + 1),
    // as fill_case_date_list found them, and the change counter of 数据2 then.
    std::vector<CaseOfPatient> listed_cases_;
    uint32_t listed_at_ = 0;
    // Where the patient record was found last, and the change counter of 数据1 then.
    int patient_record_no_ = 0;
    uint32_t patients_at_ = 0;
};

}  // namespace cases
