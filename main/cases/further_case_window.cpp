// 窗口_增加病例记录 and the form it shares with 窗口_编辑病例.
#include "main/cases/further_case_window.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <memory>
#include <optional>

#include "common/text.h"
#include "main/cases/case_common.h"
#include "main/cases/patient_particulars_window.h"
#include "main/cases/phrase_picker.h"
#include "records/records.h"
#include "main/frame/anchor_layout.h"
#include "main/frame/app_context.h"
#include "main/frame/hooks.h"
#include "main/frame/main_window_port.h"
#include "ui/controls.h"
#include "services/services.h"

namespace cases {

namespace {

namespace pf = records::patient;
namespace cf = records::case_record;

// Places of the form (design pixels). The top row holds the case number,
// the physician and the visit; below it the left column holds five case
// boxes, the right column four and the two buttons.
constexpr int kTopY = 16, kTopH = 48;
// Each case row is kRowH high and starts kRowStep below the last, which leaves 8 pixels between
// boxes.
constexpr int kRowY = 80, kRowH = 84, kRowStep = 92;
constexpr int kLeftLabelX = 8, kLeftLabelW = 136, kLeftBoxX = 144, kLeftBoxW = 572;
// The right column's boxes start at kRightBoxX and stretch to 12 pixels short of the design width
// (right_width in the constructor).
constexpr int kRightLabelX = 724, kRightLabelW = 144, kRightBoxX = 868;

// Makes the alias current and gives its database; null when it is not open.
engine::Database* current_database(const char* alias) {
    // set_current comes before get so that later calls acting on the current database act on this
    // alias; a null result is left to the caller to handle.
    auto& dbs = engine::databases();
    dbs.set_current(alias);
    return dbs.get(alias);
}

// Finds the patient record of the key in 数据1 from its first record; the
// record found is the current one. Its values, or nothing when he is not on
// file (or 数据1 is not open).
common::Result<std::optional<engine::Record>> find_patient(const std::string& key) {
    engine::Database* db = current_database(records::patients_alias);
    if (!db) return std::optional<engine::Record>();
    db->go_to_first();
    const common::Result<bool> found = db->find_equal(pf::病例号, key);
    // A read failure is passed up unchanged, so the caller can tell an unreadable file from a
    // patient who is not on file (an empty optional).
    if (!found.ok()) return found.failure();
    if (!*found) return std::optional<engine::Record>();
    common::Result<engine::Record> record = db->current_record();
    if (!record) return record.failure();
    return std::optional<engine::Record>(std::move(*record));
}

// The number of the last case record of the key in 数据2; 0 when there is none.
common::Result<int> last_case_record_of(engine::Database& cases, const std::string& key) {
    int last = 0;
    // Each matching record overwrites last, so the result is the record number handed to the
    // callback last. With no match, last stays 0, which callers read as no case.
    const common::Status read = cases.scan_equal(cf::病例号, key, {}, [&last](int number, const engine::RecordView&) {
        last = number;
        return false;
    });
    if (!read) return read.failure();
    return last;
}

QString text_of(const engine::RecordView& record, int field) {
    // Builds the QString from the view's pointer and byte count, so the text stops exactly at the
    // field's length and needs no terminator.
    return QString::fromUtf8(record.text(field).data(), static_cast<qsizetype>(record.text(field).size()));
}

void show_notice(const QString& text, const QString& title, services::MsgIcon icon, QWidget* parent = nullptr) {
    services::current().message_box(text, title, icon, services::MsgButtons::Ok, parent);
}

}  // namespace

// ---- the shared form ----

CaseFormWindow::CaseFormWindow(const QString& name, int design_width, int design_height, QWidget* parent)
    : ui::WindowBase(name, parent) {
    // The design size applies before scale_window_for_dpi; every geometry below is in the same
    // design pixels.
    resize(design_width, design_height);

    // Top row, in visual order (the tab order follows the order of making).
    编辑框_诊疗号 = make_line_box(this, "编辑框_诊疗号", case_field_width(cf::诊疗号));
    编辑框_诊疗号->setGeometry(kLeftBoxX, kTopY, 200, kTopH);
    make_field_label(this, QStringLiteral("诊疗号："), 编辑框_诊疗号, kLeftLabelX, kTopY, kLeftLabelW, kTopH);
    组合框_诊疗医师 = ui::make_list(this, "组合框_诊疗医师", 468, kTopY, 180, kTopH);
    make_field_label(this, QStringLiteral("诊疗医师："), 组合框_诊疗医师, 352, kTopY, 116, kTopH);
    编辑框_就诊日期 = make_line_box(this, "编辑框_就诊日期", 0, kVisitDateChars);
    编辑框_就诊日期->setGeometry(772, kTopY, 220, kTopH);
    make_field_label(this, QStringLiteral("就诊时间："), 编辑框_就诊日期, 656, kTopY, 116, kTopH);
    组合框_小时 = ui::make_list(this, "组合框_小时", 1000, kTopY, 72, kTopH);
    // The hour and minute lists get accessible names because their labels "时" and "分" sit after
    // them and say nothing of the field on their own.
    组合框_小时->setAccessibleName(QStringLiteral("就诊时间：时"));
    标签_时 = new QLabel(QStringLiteral("时"), this);
    标签_时->setGeometry(1076, kTopY, 28, kTopH);
    // setBuddy ties the label to its list, so Qt moves focus to the list when the label's shortcut
    // is used.
    标签_时->setBuddy(组合框_小时);
    组合框_分钟 = ui::make_list(this, "组合框_分钟", 1108, kTopY, 72, kTopH);
    组合框_分钟->setAccessibleName(QStringLiteral("就诊时间：分"));
    标签_分 = new QLabel(QStringLiteral("分"), this);
    标签_分->setGeometry(1184, kTopY, 28, kTopH);
    标签_分->setBuddy(组合框_分钟);
    // 1212 is the right edge of 标签_分 (1184 + 28).
    top_row_end_ = 1212;

    // The case boxes: left column, then right column.
    struct Box {
        QTextEdit** member;
        const char* name;
        const char* caption;
    };
    const Box left[] = {{&编辑框_主诉, "编辑框_主诉", "主诉："},
                        {&编辑框_现病史, "编辑框_现病史", "现病史："},
                        {&编辑框_体格检查, "编辑框_体格检查", "体格检查："},
                        {&编辑框_既往史, "编辑框_既往史", "既往史："},
                        {&编辑框_诊断, "编辑框_诊断", "诊断："}};
    const Box right[] = {{&编辑框_治疗原则, "编辑框_治疗原则", "治疗原则："},
                         {&编辑框_处方, "编辑框_处方", "处方/处置："},
                         {&编辑框_医生批注, "编辑框_医生批注", "医生批注："},
                         {&编辑框_备注, "编辑框_备注", "备注："}};
    // Worked: with kRowY 80 and kRowStep 92, the left boxes start at y 80, 172, 264, 356 and 448.
    int y = kRowY;
    for (const Box& box : left) {
        *box.member = make_rich_edit_box(this, box.name);
        (*box.member)->setGeometry(kLeftBoxX, y, kLeftBoxW, kRowH);
        make_field_label(this, QString::fromUtf8(box.caption), *box.member, kLeftLabelX, y, kLeftLabelW, kRowH);
        y += kRowStep;
    }
    // For 窗口_增加病例记录 (width 1474) this is 1474 - 868 - 12 = 594 pixels.
    const int right_width = design_width - kRightBoxX - 12;
    // The right column restarts at the top. After its four boxes, y is 448, the row where the
    // buttons go.
    y = kRowY;
    for (const Box& box : right) {
        *box.member = make_rich_edit_box(this, box.name);
        (*box.member)->setGeometry(kRightBoxX, y, right_width, kRowH);
        make_field_label(this, QString::fromUtf8(box.caption), *box.member, kRightLabelX, y, kRightLabelW, kRowH);
        y += kRowStep;
    }

    // Two equal buttons with a 24-pixel gap fill the right column. Worked: (594 - 24) / 2 = 285
    // each, with the second at x 868 + 285 + 24 = 1177.
    const int button_width = (right_width - 24) / 2;
    按钮_确定添加 = ui::make_button(this, "按钮_确定添加", QStringLiteral("确定添加"), kRightBoxX, y, button_width, kRowH);
    按钮_取消 = ui::make_button(this, "按钮_取消", QStringLiteral("取消"), kRightBoxX + button_width + 24, y,
                            button_width, kRowH);

    check_date_box_on_focus_loss(编辑框_就诊日期, DateBoxForm::VisitDate);
}

std::vector<QTextEdit*> CaseFormWindow::case_boxes() const {
    // This order must match the record fields from cf::主诉 onward. show_case_texts and
    // case_record_values both walk the boxes in this order, one field per box.
    return {编辑框_主诉, 编辑框_现病史, 编辑框_体格检查, 编辑框_既往史, 编辑框_诊断,
            编辑框_治疗原则, 编辑框_处方, 编辑框_医生批注, 编辑框_备注};
}

std::vector<QWidget*> CaseFormWindow::entry_boxes() const {
    std::vector<QWidget*> boxes = {编辑框_诊疗号, 编辑框_就诊日期};
    for (QTextEdit* box : case_boxes()) boxes.push_back(box);
    return boxes;
}

std::vector<engine::Value> CaseFormWindow::case_record_values(const std::string& patient_key, int age,
                                                          const common::DateTime& visit) const {
    std::vector<engine::Value> values;
    // Fourteen values, in record field order: 诊疗号, the nine texts, physician, visit, patient key,
    // age.
    values.reserve(cf::field_count);
    values.emplace_back(box_text_utf8(编辑框_诊疗号));
    for (QTextEdit* box : case_boxes()) values.emplace_back(box_text_utf8(box));
    // The physician is stored as the list's text; with nothing selected, that text is empty.
    values.emplace_back(组合框_诊疗医师->currentText().toStdString());
    values.emplace_back(visit);
    values.emplace_back(patient_key);
    values.emplace_back(static_cast<int32_t>(age));
    return values;
}

void CaseFormWindow::fill_visit_and_physicians() {
    // Formats are applied first; the date box gets its text afterwards.
    for (QWidget* box : entry_boxes()) apply_default_char_format(box, frame::app().entry_text_format);
    set_box_text(编辑框_就诊日期, today_date_box_text(DateBoxForm::VisitDate));
    fill_hour_and_minute(组合框_小时, 组合框_分钟, services::current().now());
    fill_physician_list(组合框_诊疗医师);
}

void CaseFormWindow::show_case_texts(const engine::RecordView& record, bool with_case_number) {
    if (with_case_number) set_box_text(编辑框_诊疗号, text_of(record, cf::诊疗号));
    int field = cf::主诉;
    // field starts at cf::主诉 and goes up by one per box, so the nine text fields must follow one
    // another in case_boxes order.
    for (QTextEdit* box : case_boxes()) set_box_text(box, text_of(record, field++));
}

void CaseFormWindow::report_unreadable(const common::Failure& failure) {
    records::show_error(records::read_failure_message(failure), this);
}

// ---- 窗口_增加病例记录 ----

FurtherCaseWindow::FurtherCaseWindow(QWidget* parent)
    : CaseFormWindow(QStringLiteral("窗口_增加病例记录"), 1474, 610, parent) {
    // The phrase hooks: the Apps key and the right button; 医生批注 and 备注 have none.
    int kind = 1;
    // Kinds 1 to 7 go to 主诉 .. 处方 in this order.
    for (QTextEdit* box : {编辑框_主诉, 编辑框_现病史, 编辑框_体格检查, 编辑框_既往史, 编辑框_诊断, 编辑框_治疗原则,
                           编辑框_处方})
        attach_phrase_hooks(box, kind++, PhraseKey::Apps);

    connect(按钮_确定添加, &QPushButton::clicked, this, [this] { save_case_record(); });
    connect(按钮_取消, &QPushButton::clicked, this, [this] { cancel_case_record(); });
    ui::name_controls_from_captions(this);

    // Runs last, after the buttons are connected and the controls named, since it may already ask
    // a question over the window.
    prepare_case_record_window();
}

void FurtherCaseWindow::prepare_case_record_window() {
    auto& app = frame::app();
    // The lists and today's date are filled before the patient lookup, so they are set even when
    // the lookup fails.
    fill_visit_and_physicians();

    const common::Result<std::optional<engine::Record>> patient = find_patient(app.current_patient_key);
    if (!patient) {
        // Not a missing patient: the window does not open, nothing changes.
        report_unreadable(patient.failure());
        // unreadable_ makes opened() false, so open_case_record_window destroys the window without
        // running it.
        unreadable_ = true;
        return;
    }
    // A key that names no patient ends the program; only a read failure takes the path above.
    if (!*patient) fail_and_end(QStringLiteral("无法读取病历号，无法设置窗口标题。"));
    setWindowTitle(QStringLiteral("患者：") + text_of(**patient, pf::姓名) + QStringLiteral("；病例记录增加"));
    // The stored 年龄 becomes current_patient_age, which save_case_record writes into the new case
    // record.
    app.current_patient_age = (*patient)->integer(pf::年龄);

    scale_window_for_dpi(this, 100);

    if (services::current().message_box(QStringLiteral("是否导入该患者最后一条病例？"), QStringLiteral("提示"),
                                   services::MsgIcon::Question, services::MsgButtons::YesNo, this) != services::MsgAnswer::Yes)
        return;

    // A file that cannot be read imports nothing: the boxes stay empty, as
    // the window opened.
    engine::Database* cases = current_database(records::cases_alias);
    // With 数据2 not open, last is 0 and leads to the not-found notice rather than a read failure.
    // Because last is nonzero only when cases is set, go_to below is reached only with an open
    // file.
    const common::Result<int> last = cases ? last_case_record_of(*cases, app.current_patient_key) : 0;
    if (!last) return report_unreadable(last.failure());
    if (*last == 0) {
        show_notice(QStringLiteral("为查找到病例。"), QString(), services::MsgIcon::Information, this);
        return;
    }
    cases->go_to(*last);
    const common::Result<engine::Record> record = cases->current_record();
    if (!record) return report_unreadable(record.failure());
    // false keeps the case number box empty: an imported case brings its texts and physician but
    // not its 诊疗号.
    show_case_texts(*record, false);
    // As a list's select-by-text: the first item that begins with the name,
    // letter case aside; none when no item does.
    const QString physician = text_of(*record, cf::诊疗医师);
    组合框_诊疗医师->setCurrentIndex(组合框_诊疗医师->findText(physician, Qt::MatchStartsWith));
}

void FurtherCaseWindow::save_case_record() {
    bool all_empty = true;
    // A box counts as empty when its document is empty. Worked: text only in 备注 gives all_empty
    // false and allows the save.
    for (QTextEdit* box : case_boxes()) all_empty = all_empty && box->document()->isEmpty();
    if (all_empty) {
        show_notice(QStringLiteral("请至少输入一项患者病情后在进行添加。"), QStringLiteral("提示"),
                    services::MsgIcon::Information, this);
        return;
    }
    // A visit that does not read as a date is never stored.
    const std::optional<common::DateTime> visit = visit_to_store(编辑框_就诊日期, 组合框_小时, 组合框_分钟);
    if (!visit) return;

    const auto& app = frame::app();
    const std::vector<engine::Value> values =
        case_record_values(app.current_patient_key, app.current_patient_age, *visit);
    engine::Database* cases = current_database(records::cases_alias);
    // A failed add stores nothing: the window stays open with all that was
    // typed, to try again.
    const common::Status added = cases ? cases->add_record(values) : database_not_open(records::cases_alias);
    if (!added) return report_failed_save(QStringLiteral("病例数据添加失败！"), added.failure(), this);

    // The main list is reloaded before the success notice, so the new case is already listed when
    // the user dismisses it.
    reload_patient_list();
    show_notice(QStringLiteral("患者病例添加成功！"), QStringLiteral("恭喜"), services::MsgIcon::Information, this);
    after_save_backup_or_end();
    close_now();
}

void FurtherCaseWindow::cancel_case_record() {
    // Cancel empties current_patient_key; a save leaves it set.
    frame::app().current_patient_key.clear();
    close_now();
}

void open_case_record_window() {
    auto window = std::make_unique<FurtherCaseWindow>();
    // A window that could not read its files is never shown; its constructor already reported the
    // failure.
    if (window->opened()) services::current().run_modal(window.get());
}

// ---- the main window's command ----

void add_case_record_for_selected_patient(frame::MainWindowPort& main) {
    const QString selected_key = main.selected_patient_key();
    if (selected_key.isEmpty()) {
        QWidget* patient_list = main.patient_list_control();
        // The notice is parented to the window that holds the list, and focus goes back to the
        // list so the user can pick a row.
        show_notice(QStringLiteral("请在列表中选择患者。"), QStringLiteral("提示"), services::MsgIcon::Information,
                    patient_list->window());
        patient_list->setFocus();
        return;
    }
    auto& app = frame::app();
    // The key is stored before any check, because FurtherCaseWindow reads it from the app context.
    app.current_patient_key = selected_key.toStdString();

    // The age of the record against the birth year of the ID-card number. A
    // patient file that cannot be read opens nothing.
    const common::Result<std::optional<engine::Record>> patient = find_patient(app.current_patient_key);
    // An unreadable patient file stops here. A patient not on file skips the age check and still
    // opens the window.
    if (!patient) return records::show_error(records::read_failure_message(patient.failure()));
    if (*patient) {
        const engine::Record& record = **patient;
        const std::string id_number(record.text(pf::身份证号));
        // ID numbers shorter than 18 bytes open the window with no age check.
        if (common::text_byte_length(id_number) >= 18) {
            // Worked: a birth year 40 years before the current one gives id_age 40. A birth year
            // after the current one gives a negative age and the notice.
            const int id_age = services::current().now().parts().year - id_card_birth_year(id_number);
            if (id_age < 0 || id_age > 151) {
                show_notice(QStringLiteral("您的身份证号填写有误，建议修改患者个人信息。"), QStringLiteral("提示"),
                            services::MsgIcon::Information);
                return;
            }
            const int stored_age = record.integer(pf::年龄);
            // The question comes only when the ages differ; && skips the message box when they
            // match.
            if (id_age != stored_age &&
                services::current().message_box(QStringLiteral("您的身份证年龄为：") + QString::number(id_age) +
                                               QStringLiteral("岁,个人信息登记年龄为：") +
                                               QString::number(stored_age) +
                                               QStringLiteral("岁。\r\n是否更新个人信息年龄？"),
                                           QStringLiteral("提示"), services::MsgIcon::Question,
                                           services::MsgButtons::YesNo) == services::MsgAnswer::Yes) {
                // find_patient left this patient's record current in 数据1, so the write changes his
                // 年龄.
                engine::Database* patients = engine::databases().get(records::patients_alias);
                const common::Status written = patients->write(pf::年龄, static_cast<int32_t>(id_age));
                // The age is read back and the notice shows the value read. The read is skipped
                // when the write failed.
                const common::Result<int32_t> age = written ? patients->read_integer(pf::年龄) : 0;
                if (!written || !age) {
                    // The cause shown is the write's failure when the write failed, otherwise the
                    // read's.
                    records::show_error(records::with_cause("写年龄错误。", !written ? written.failure() : age.failure()));
                    return;
                }
                show_notice(QStringLiteral("恭喜，年龄信息已更新。\r\n当前患者") + text_of(record, pf::姓名) +
                                QStringLiteral("的年龄为：") + QString::number(*age) + QStringLiteral("岁。"),
                            QStringLiteral("提示"), services::MsgIcon::Information);
            }
        }
    }
    // Also reached after a No answer: the stored age stays as it was and the window still opens.
    open_case_record_window();
}

void add_case_record_for_selected_patient() {
    if (frame::MainWindowPort* main = frame::open_main_window()) add_case_record_for_selected_patient(*main);
}

void install_case_edit_windows() {
    frame::set_hook(frame::hook::kAddCaseRecord, [] { add_case_record_for_selected_patient(); });
    frame::set_hook(frame::hook::kPatientParticulars, [] { open_patient_particulars_window(); });
}

}  // namespace cases
