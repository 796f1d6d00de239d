#pragma once
// 窗口_新建病例: a patient's particulars and his first (or a further) case
// record in one pass. The main window opens it modally from 按钮_新建病例 and
// from the tray menu (hook frame::hook::kNewCase) and waits until it closes.
//
// 确定添加 either adds the case to a patient on file (after asking) or makes a
// new patient with a new PatientKey and adds the case to him; then the main
// window's patient list is reloaded, "添加成功.WAV" plays, success is reported
// and the window closes. A save that fails stores nothing (a new patient and
// his case are one transaction, and a patient file that cannot be read adds
// no second copy of a patient): it says so with its cause and the window
// stays open with everything typed, to try again.
#include <QString>
#include <string>
#include <vector>

#include "ui/line_box.h"
#include "engine/record_db.h"
#include "ui/window_base.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QTimer;


namespace cases {

// Installs the hook frame::hook::kNewCase (main/frame/hooks.h).
void install_new_case_window();

// Opens 窗口_新建病例 modally (services::current().run_modal) and returns when it
// has closed.
void open_new_case_window();

// Looks for the patient on file in `patients`, from its first record in record
// order: the first record with this name and mobile number, else the first
// with this name and ID-card number (texts compared exactly; an empty ID-card
// number matches an empty one). The record found stays current. A failure when
// the file could not be read.
common::Result<bool> find_patient_on_file(engine::Database& patients, const std::string& name, const std::string& mobile,
                          const std::string& id_number);

class NewCaseWindow : public ui::WindowBase {
public:
    // Runs prepare_new_case_window.
    explicit NewCaseWindow(QWidget* parent = nullptr);

    // ---- particulars (top band) ----
    QLabel* 标签_姓名 = nullptr;
    ui::LineBox* 编辑框_姓名 = nullptr;
    QLabel* 标签_性别 = nullptr;
    QComboBox* 组合框_性别 = nullptr;
    QLabel* 标签_年龄 = nullptr;
    QComboBox* 组合框_年龄 = nullptr;
    QLabel* 标签_民族 = nullptr;
    QComboBox* 组合框_民族 = nullptr;
    QLabel* 标签_婚姻状况 = nullptr;
    QComboBox* 组合框_婚姻状况 = nullptr;
    QLabel* 标签_手机号 = nullptr;
    ui::LineBox* 编辑框_手机号 = nullptr;
    QLabel* 标签_身份证号 = nullptr;
    ui::LineBox* 编辑框_身份证号 = nullptr;
    QLabel* 标签_家庭住址 = nullptr;
    ui::LineBox* 编辑框_家庭住址 = nullptr;
    QLabel* 标签_职业 = nullptr;
    ui::LineBox* 编辑框_职业 = nullptr;

    QFrame* 分隔条1 = nullptr;

    // ---- the case ----
    QLabel* 标签_诊疗号 = nullptr;
    ui::LineBox* 编辑框_诊疗号 = nullptr;
    QLabel* 标签_诊疗医师 = nullptr;
    QComboBox* 组合框_诊疗医师 = nullptr;
    QLabel* 标签_就诊时间 = nullptr;
    ui::LineBox* 编辑框_就诊日期 = nullptr;
    QComboBox* 组合框_小时 = nullptr;
    QLabel* 标签_时 = nullptr;
    QComboBox* 组合框_分钟 = nullptr;
    QLabel* 标签_分 = nullptr;
    QLabel* 标签_主诉 = nullptr;
    QTextEdit* 编辑框_主诉 = nullptr;
    QLabel* 标签_现病史 = nullptr;
    QTextEdit* 编辑框_现病史 = nullptr;
    QLabel* 标签_体格检查 = nullptr;
    QTextEdit* 编辑框_体格检查 = nullptr;
    QLabel* 标签_既往史 = nullptr;
    QTextEdit* 编辑框_既往史 = nullptr;
    QLabel* 标签_诊断 = nullptr;
    QTextEdit* 编辑框_诊断 = nullptr;
    QLabel* 标签_治疗原则 = nullptr;
    QTextEdit* 编辑框_治疗原则 = nullptr;
    QLabel* 标签_处方 = nullptr;
    QTextEdit* 编辑框_处方 = nullptr;
    QLabel* 标签_医生批注 = nullptr;
    QTextEdit* 编辑框_医生批注 = nullptr;
    QLabel* 标签_备注 = nullptr;
    QTextEdit* 编辑框_备注 = nullptr;

    QPushButton* 按钮_确定添加 = nullptr;
    QPushButton* 按钮_取消 = nullptr;
    QTimer* 时钟_载入窗口组件初始化 = nullptr;

    // ---- handlers ----
    // Scales the window (base 100) and arms the timer at 300 ms.
    void prepare_new_case_window();
    // Fills the window once: ages, hour and minute, character formats, today's
    // date, physicians (ends the program when 数据3 cannot be made current).
    void init_new_case_window();
    void save_new_case();
    void cancel_new_case();
    // set_age_from_id_number on 编辑框_身份证号 and 组合框_年龄.
    void set_age_from_id_number();
    // 分隔条1 dragged by the user: the "彩蛋" message, nothing else.
    void splitter_dragged();

    // The records that a save writes, from the controls (fields in order).
    std::vector<engine::Value> patient_record_values(const std::string& patient_key) const;
    std::vector<engine::Value> case_record_values(const std::string& patient_key, const common::DateTime& visit) const;

private:
    void build_controls();
    bool filled_ = false;
};

}  // namespace cases
