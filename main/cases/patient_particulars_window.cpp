// 窗口_修改患者基本信息: the personal fields of one patient on file.
#include "main/cases/patient_particulars_window.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/cases/case_common.h"
#include "records/records.h"
#include "main/frame/anchor_layout.h"
#include "main/frame/app_context.h"
#include "ui/controls.h"
#include "engine/record_db.h"
#include "services/services.h"

namespace cases {

namespace {

namespace pf = records::patient;

constexpr int kAgeListEnd = 150;
// A patient stored with a greater age (an ID-card age may be 151) gets the
// age list extended up to his age, so that index still equals age and a save
// keeps it; ages beyond this bound are not real and open without a selection.
constexpr int kAgeListBound = 999;
constexpr int kMobileBytes = 15;

constexpr int kLeftLabelX = 16, kLeftLabelW = 136, kLeftX = 152, kLeftW = 360;
constexpr int kRightLabelX = 528, kRightLabelW = 152, kRightX = 680, kRightW = 408;
constexpr int kRowH = 48;

// Finds the patient record of the key in 数据1 from its first record (the
// record found becomes current); null when there is none.
// Finds the patient of the key from the first record of 数据1 on; his record
// is then the current one. Its values, or nothing when he is not on file.
common::Result<std::optional<engine::Record>> find_patient(const std::string& key) {
    engine::Database* db = engine::databases().get(records::patients_alias);
    if (!db) return std::optional<engine::Record>();
    db->go_to_first();
    const common::Result<bool> found = db->find_equal(pf::病例号, key);
    if (!found.ok()) return found.failure();
    if (!*found) return std::optional<engine::Record>();
    common::Result<engine::Record> record = db->current_record();
    if (!record) return record.failure();
    return std::optional<engine::Record>(std::move(*record));
}

QString text_of(const engine::Record& record, int field) { return QString::fromStdString(record.text_copy(field)); }

}  // namespace

PatientParticularsWindow::PatientParticularsWindow(QWidget* parent)
    : ui::WindowBase(QStringLiteral("窗口_修改患者基本信息"), parent) {
    resize(1103, 445);
    // The window has no caption; a screen reader announces it by this name.
    setAccessibleName(QStringLiteral("修改患者基本信息"));

    // Left column, then right column: the order of making is the tab order.
    编辑框_姓名 = make_line_box(this, "编辑框_姓名", patient_field_width(pf::姓名));
    编辑框_姓名->setGeometry(kLeftX, 24, kLeftW, kRowH);
    make_field_label(this, QStringLiteral("姓名："), 编辑框_姓名, kLeftLabelX, 24, kLeftLabelW, kRowH);

    组合框_性别 = ui::make_list(this, "组合框_性别", kLeftX, 88, kLeftW, kRowH);
    ui::fill_combo(组合框_性别, sex_items(), 0);
    make_field_label(this, QStringLiteral("性别："), 组合框_性别, kLeftLabelX, 88, kLeftLabelW, kRowH);

    组合框_年龄 = ui::make_list(this, "组合框_年龄", kLeftX, 152, kLeftW, kRowH);
    ui::fill_combo(组合框_年龄, {QStringLiteral("0")}, 0);  // the stored item; the rest come on loading
    make_field_label(this, QStringLiteral("年龄："), 组合框_年龄, kLeftLabelX, 152, kLeftLabelW, kRowH);

    组合框_民族 = ui::make_list(this, "组合框_民族", kLeftX, 216, kLeftW, kRowH);
    ui::fill_combo(组合框_民族, ethnic_group_items(), -1);
    limit_edit_text(组合框_民族, patient_field_width(pf::名族));
    组合框_民族->setEditText(QStringLiteral("汉族"));
    make_field_label(this, QStringLiteral("民族："), 组合框_民族, kLeftLabelX, 216, kLeftLabelW, kRowH);

    组合框_婚姻状况 = ui::make_list(this, "组合框_婚姻状况", kLeftX, 280, kLeftW, kRowH);
    ui::fill_combo(组合框_婚姻状况, marital_status_items(), 0);
    make_field_label(this, QStringLiteral("婚姻状况："), 组合框_婚姻状况, kLeftLabelX, 280, kLeftLabelW, kRowH);

    编辑框_手机号 = make_integer_text_edit(this, "编辑框_手机号", kMobileBytes, QStringLiteral("手机号"));
    编辑框_手机号->setGeometry(kRightX, 24, kRightW, kRowH);
    make_field_label(this, QStringLiteral("手机号："), 编辑框_手机号, kRightLabelX, 24, kRightLabelW, kRowH);

    编辑框_身份证号 = make_line_box(this, "编辑框_身份证号", patient_field_width(pf::身份证号));
    编辑框_身份证号->setGeometry(kRightX, 88, kRightW, kRowH);
    make_field_label(this, QStringLiteral("身份证号："), 编辑框_身份证号, kRightLabelX, 88, kRightLabelW, kRowH);

    编辑框_家庭住址 = make_line_box(this, "编辑框_家庭住址", patient_field_width(pf::家庭住址));
    编辑框_家庭住址->setGeometry(kRightX, 152, kRightW, 112);
    make_field_label(this, QStringLiteral("家庭住址："), 编辑框_家庭住址, kRightLabelX, 152, kRightLabelW, kRowH);

    编辑框_职业 = make_line_box(this, "编辑框_职业", patient_field_width(pf::职业));
    编辑框_职业->setGeometry(kRightX, 280, kRightW, kRowH);
    make_field_label(this, QStringLiteral("职业："), 编辑框_职业, kRightLabelX, 280, kRightLabelW, kRowH);

    按钮_确定修改 = ui::make_button(this, "按钮_确定修改", QStringLiteral("确定修改"), kRightX, 360, 192, 64);
    按钮_取消 = ui::make_button(this, "按钮_取消", QStringLiteral("取消"), kRightX + kRightW - 192, 360, 192, 64);

    connect(按钮_确定修改, &QPushButton::clicked, this, [this] { save_patient_particulars(); });
    connect(按钮_取消, &QPushButton::clicked, this, [this] { cancel_patient_particulars(); });
    set_age_from_id_number_on_focus_loss(编辑框_身份证号, 组合框_年龄);
    ui::name_controls_from_captions(this);

    load_patient_particulars();
}

void PatientParticularsWindow::load_patient_particulars() {
    for (QWidget* box : std::initializer_list<QWidget*>{编辑框_姓名, 编辑框_职业, 编辑框_家庭住址, 编辑框_身份证号})
        apply_default_char_format(box, frame::app().entry_text_format);
    组合框_年龄->addItems(number_items(1, kAgeListEnd));

    engine::databases().set_current(records::patients_alias);
    const common::Result<std::optional<engine::Record>> found = find_patient(frame::app().current_patient_key);
    if (!found) {
        // Not a missing patient: said so, and the window does not open.
        records::show_error(records::read_failure_message(found.failure()), this);
        unreadable_ = true;
        return;
    }
    if (!*found) fail_and_end(QStringLiteral("无法跳到记录号。"));
    const engine::Record& patient = **found;

    set_box_text(编辑框_姓名, text_of(patient, pf::姓名));
    组合框_性别->setCurrentIndex(patient.integer(pf::性别) == 0 ? 0 : 1);
    const int age = patient.integer(pf::年龄);
    if (age >= 组合框_年龄->count() && age <= kAgeListBound)
        组合框_年龄->addItems(number_items(组合框_年龄->count(), age));
    组合框_年龄->setCurrentIndex(age >= 0 && age < 组合框_年龄->count() ? age : -1);
    组合框_民族->setEditText(text_of(patient, pf::名族));
    const int marital = patient.integer(pf::婚姻状况);
    组合框_婚姻状况->setCurrentIndex(marital >= 0 && marital < 组合框_婚姻状况->count() ? marital : -1);
    编辑框_手机号->setText(text_of(patient, pf::手机号));
    set_box_text(编辑框_身份证号, text_of(patient, pf::身份证号));
    set_box_text(编辑框_家庭住址, text_of(patient, pf::家庭住址));
    set_box_text(编辑框_职业, text_of(patient, pf::职业));

    scale_window_for_dpi(this, 100);
}

void PatientParticularsWindow::save_patient_particulars() {
    // A failure to read or write stores nothing: the window stays open with
    // all that was typed, to try again.
    const QString failed = QStringLiteral("修改患者基本信息失败。错误点：窗口_修改患者基本信息，修改过程。");
    const common::Result<std::optional<engine::Record>> found = find_patient(frame::app().current_patient_key);
    if (!found) return report_unread_save(found.failure(), this);
    if (!*found) fail_and_end(QStringLiteral("无法修改个人信息，因为无法将数据库指针移动至修改的字段。"));
    engine::Database* patients = engine::databases().get(records::patients_alias);

    // The nine personal fields go into the record in one write, together with
    // its unchanged 病例号 and 整段: either all of them are stored or none, and
    // the key that ties the case records to the patient stays as it was.
    std::vector<engine::Value> values;
    values.reserve(pf::field_count);
    values.emplace_back(box_text_utf8(编辑框_姓名));
    values.emplace_back(static_cast<int32_t>(组合框_性别->currentIndex()));
    values.emplace_back(static_cast<int32_t>(integer_of(组合框_年龄->currentText())));
    values.emplace_back(组合框_民族->currentText().toStdString());
    values.emplace_back(static_cast<int32_t>(组合框_婚姻状况->currentIndex()));
    values.emplace_back(编辑框_手机号->text().toStdString());
    values.emplace_back(box_text_utf8(编辑框_身份证号));
    values.emplace_back(box_text_utf8(编辑框_家庭住址));
    values.emplace_back(box_text_utf8(编辑框_职业));
    values.emplace_back((*found)->text_copy(pf::病例号));
    values.emplace_back((*found)->text_copy(pf::整段));
    if (const common::Status written = patients->overwrite_record(values); !written)
        return report_failed_save(failed, written.failure(), this);

    services::current().message_box(QStringLiteral("患者基本信息修改成功！"), QStringLiteral("恭喜"),
                               services::MsgIcon::Information, services::MsgButtons::Ok, this);
    reload_patient_list();
    after_save_backup_or_end();
    close_now();
}

void PatientParticularsWindow::cancel_patient_particulars() { close_now(); }

void open_patient_particulars_window() {
    auto window = std::make_unique<PatientParticularsWindow>();
    if (window->opened()) services::current().run_modal(window.get());
}

}  // namespace cases
