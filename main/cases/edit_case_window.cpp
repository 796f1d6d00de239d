// 窗口_编辑病例: one stored case record changed in place.
#include "main/cases/edit_case_window.h"

#include <QComboBox>
#include <QPushButton>
#include <QTextEdit>
#include <memory>
#include <optional>

#include "main/cases/case_common.h"
#include "main/cases/phrase_picker.h"
#include "records/records.h"
#include "main/frame/anchor_layout.h"
#include "main/frame/app_context.h"
#include "services/services.h"

namespace cases {

namespace {

namespace pf = records::patient;
namespace cf = records::case_record;

// The age list ends at 120; a case stored with a greater age (the other
// windows go up to 150, an ID-card age up to 151) gets the list extended up
// to its age, so that index still equals age and a save keeps it. Ages
// beyond this bound are not real: they open without a selected age.
constexpr int kAgeListEnd = 120;
constexpr int kAgeListBound = 999;

// Selects the physician of a record: the first item of that name; a name no
// longer on file is added to the list so that it stays selectable; an empty
// name selects none.
void select_stored_physician(QComboBox* physicians, const QString& name) {
    if (name.isEmpty()) {
        physicians->setCurrentIndex(-1);
        return;
    }
    int index = physicians->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index < 0) {
        physicians->addItem(name);
        index = physicians->count() - 1;
    }
    physicians->setCurrentIndex(index);
}

}  // namespace

EditCaseWindow::EditCaseWindow(QWidget* parent) : CaseFormWindow(QStringLiteral("窗口_编辑病例"), 1455, 643, parent) {
    组合框_年龄 = new QComboBox(this);
    组合框_年龄->setObjectName(QStringLiteral("组合框_年龄"));
    组合框_年龄->setGeometry(top_row_end_ + 96, 16, 96, 48);
    make_field_label(this, QStringLiteral("年龄："), 组合框_年龄, top_row_end_ + 8, 16, 88, 48);
    组合框_年龄->addItem(QStringLiteral("0"));  // the stored item; the rest come when the window is prepared
    // Tab order in visual order: the age closes the top row.
    setTabOrder(组合框_分钟, 组合框_年龄);
    setTabOrder(组合框_年龄, 编辑框_主诉);

    // The phrase hooks: the Apps key in 主诉, Enter in the six boxes after it;
    // 医生批注 and 备注 have none.
    attach_phrase_hooks(编辑框_主诉, 1, PhraseKey::Apps);
    int kind = 2;
    for (QTextEdit* box : {编辑框_现病史, 编辑框_体格检查, 编辑框_既往史, 编辑框_诊断, 编辑框_治疗原则, 编辑框_处方})
        attach_phrase_hooks(box, kind++, PhraseKey::Enter);

    connect(按钮_确定添加, &QPushButton::clicked, this, [this] { save_edited_case(); });
    connect(按钮_取消, &QPushButton::clicked, this, [this] { cancel_edit_case(); });
    ui::name_controls_from_captions(this);

    prepare_edit_case_window();
}

void EditCaseWindow::prepare_edit_case_window() {
    const auto& app = frame::app();
    auto& dbs = engine::databases();

    // The caption names the patient of the key; without a patient record it
    // reads "编辑病例". A file that cannot be read opens no window.
    QString name;
    dbs.set_current(records::patients_alias);
    if (engine::Database* patients = dbs.get(records::patients_alias)) {
        patients->go_to_first();
        const common::Result<bool> found = patients->find_equal(pf::病例号, app.current_patient_key);
        const common::Result<std::string> read =
            found.ok() && *found ? patients->read_text(pf::姓名) : common::Result<std::string>(std::string());
        if (!found.ok() || !read) {
            report_unreadable(!found.ok() ? found.failure() : read.failure());
            unreadable_ = true;
            return;
        }
        name = QString::fromStdString(*read);
    }
    setWindowTitle(QStringLiteral("编辑") + name + QStringLiteral("病例"));

    const QStringList more_ages = number_items(1, kAgeListEnd);
    组合框_年龄->addItems(more_ages);
    组合框_年龄->setCurrentIndex(-1);
    fill_visit_and_physicians();

    // The record: its case number, texts and age. A record number outside the
    // database shows nothing (and a save refuses it).
    dbs.set_current(records::cases_alias);
    engine::Database* cases = dbs.get(records::cases_alias);
    const int record_no = app.selected_case_record_no;
    const common::Result<int> count = cases ? cases->record_count() : 0;
    if (!count) {
        report_unreadable(count.failure());
        unreadable_ = true;
        return;
    }
    if (record_no >= 1 && record_no <= *count) {
        cases->go_to(record_no);
        const common::Result<engine::Record> record = cases->current_record();
        if (!record) {
            report_unreadable(record.failure());
            unreadable_ = true;
            return;
        }
        record_key_ = std::string(record->text(cf::病例号));
        show_case_texts(*record, true);
        const int age = record->integer(cf::年龄);
        if (age >= 组合框_年龄->count() && age <= kAgeListBound)
            组合框_年龄->addItems(number_items(组合框_年龄->count(), age));
        组合框_年龄->setCurrentIndex(age >= 0 && age < 组合框_年龄->count() ? age : -1);
        // The visit and the physician as stored: an edit never moves a case
        // to another day or physician unless the user changes them.
        stored_visit_ = record->date_time(cf::就诊日期);
        set_box_text(编辑框_就诊日期, date_box_text(stored_visit_, DateBoxForm::VisitDate));
        fill_hour_and_minute(组合框_小时, 组合框_分钟, stored_visit_);
        select_stored_physician(组合框_诊疗医师, QString::fromStdString(record->text_copy(cf::诊疗医师)));
        record_found_ = true;
    }
    shown_date_ = box_text(编辑框_就诊日期);
    shown_hour_ = 组合框_小时->currentIndex();
    shown_minute_ = 组合框_分钟->currentIndex();

    scale_window_for_dpi(this, 100);
}

bool EditCaseWindow::visit_untouched() const {
    return box_text(编辑框_就诊日期) == shown_date_ && 组合框_小时->currentIndex() == shown_hour_ &&
           组合框_分钟->currentIndex() == shown_minute_;
}

void EditCaseWindow::save_edited_case() {
    const auto& app = frame::app();
    const int age = integer_of(组合框_年龄->currentText());
    // A visit left as shown keeps its stored value (seconds included); a
    // changed one is stored only when it reads as a date.
    std::optional<common::DateTime> visit = stored_visit_;
    if (!visit_untouched()) visit = visit_to_store(编辑框_就诊日期, 组合框_小时, 组合框_分钟);
    if (!visit) return;

    // The record keeps the patient it belongs to: its own 病例号 is written
    // back, so a case never leaves its patient whatever key the opener left
    // in current_patient_key. A record that is no longer the one shown (its
    // number out of range, or now holding another patient's case) is not
    // overwritten.
    auto& dbs = engine::databases();
    dbs.set_current(records::cases_alias);
    engine::Database* cases = dbs.get(records::cases_alias);
    const int record_no = app.selected_case_record_no;
    // A failure to read or write stores nothing: the window stays open with
    // all that was typed, to try again. A record that is gone or is another
    // patient's by now is the record the window showed no more.
    if (!cases) return report_failed_save(QStringLiteral("编辑失败。"), database_not_open(records::cases_alias), this);
    const common::Result<int> count = cases->record_count();
    if (!count) return report_unread_save(count.failure(), this);
    if (!record_found_ || record_no < 1 || record_no > *count) fail_and_end(QStringLiteral("编辑失败。"));
    cases->go_to(record_no);
    const common::Result<std::string> key = cases->read_text(cf::病例号);
    if (!key) return report_unread_save(key.failure(), this);
    if (*key != record_key_) fail_and_end(QStringLiteral("编辑失败。"));
    const common::Status written = cases->overwrite_record(case_record_values(record_key_, age, *visit));
    if (!written) return report_failed_save(QStringLiteral("编辑失败。"), written.failure(), this);

    services::current().message_box(QStringLiteral("编辑成功！"), QStringLiteral("恭喜"), services::MsgIcon::Information,
                               services::MsgButtons::Ok, this);
    after_save_backup_or_end();
    close_now();
}

void EditCaseWindow::cancel_edit_case() { close_now(); }

void open_edit_case_window() {
    auto window = std::make_unique<EditCaseWindow>();
    if (window->opened()) services::current().run_modal(window.get());
}

}  // namespace cases
