// 窗口_病例查看: the case text of one patient, its date list, copy, edit,
// deletion of one visit and the case report.
#include "main/cases/case_view_window.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTextEdit>

#include <algorithm>

#include "main/cases/case_common.h"
#include "main/cases/case_report.h"
#include "main/cases/case_text.h"
#include "main/cases/data_overview_window.h"
#include "main/cases/edit_case_window.h"
#include "records/records.h"
#include "main/frame/anchor_layout.h"
#include "main/frame/app_context.h"
#include "main/frame/hooks.h"
#include "main/frame/main_window_port.h"
#include "ui/controls.h"
#include "engine/record_db.h"
#include "services/services.h"
#include "engine/settings_file.h"

namespace cases {

namespace {

constexpr int kDesignLeft = 50, kDesignTop = 50, kDesignWidth = 1380, kDesignHeight = 755;

void show_box(const char* text, const char* title, services::MsgIcon icon, QWidget* parent) {
    services::current().message_box(QString::fromUtf8(text), QString::fromUtf8(title), icon, services::MsgButtons::Ok, parent);
}

void show_and_end(const char* text, QWidget* parent) {
    show_box(text, "错误", services::MsgIcon::Error, parent);
    services::current().end_at_once();
}

std::string settings_path() { return frame::app().resource_folder + "mervo_setting.ini"; }

// Writes the case text into the read-only box as set_box_text does, with its
// lines grouped into paragraphs that end at empty lines (and after at most 64
// lines): a line break inside a paragraph is a line separator. The box shows
// and gives back the same text (toPlainText turns both breaks into "\n"),
// while a text of a thousand visits builds as a thousand paragraphs rather
// than tens of thousands.
void set_case_text(QPlainTextEdit* box, const QString& text) {
    // Builds a copy in which line breaks inside a paragraph become line separators. For example,
    // "a\nb\n\nc" becomes "a", a line separator and "b" as one paragraph, then an empty paragraph,
    // then "c". The break after "b" stays a paragraph end because an empty line follows it, and so
    // does the next one because it follows an empty line.
    QString plain = with_lf_line_ends(text);
    constexpr int kMaxParagraphLines = 64;
    int lines = 0;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (plain[i] != QLatin1Char('\n')) continue;
        const bool empty_line_next = i + 1 < plain.size() && plain[i + 1] == QLatin1Char('\n');
        const bool empty_line_before = i == 0 || plain[i - 1] == QLatin1Char('\n');
        // The short-circuit means an empty line resets the count without incrementing it. Only
        // breaks between two text lines count, so every 64th such break still ends a paragraph,
        // however long the block runs.
        if (empty_line_next || empty_line_before || ++lines >= kMaxParagraphLines) {
            lines = 0;
            continue;
        }
        plain[i] = QChar::LineSeparator;
    }
    box->setPlainText(plain);
}

}  // namespace

namespace {

template <typename Box>
void prepare_read_only(Box* box) {
    box->setReadOnly(true);
    // Read-only still keeps a caret that the arrow keys move, so the text can
    // be read line by line from the keyboard and by a screen reader.
    box->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // Box::WidgetWidth resolves to the wrap enum of QTextEdit or QPlainTextEdit, so the one
    // template serves both overloads below.
    box->setLineWrapMode(Box::WidgetWidth);
    box->setTabChangesFocus(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, QColor(227, 255, 253));
    box->setPalette(palette);
    box->setAutoFillBackground(true);
}

}  // namespace

void prepare_read_only_text_box(QTextEdit* box) { prepare_read_only(box); }

void prepare_read_only_text_box(QPlainTextEdit* box) { prepare_read_only(box); }

frame::CharFormat case_text_format() {
    frame::CharFormat format;
    format.face = "微软雅黑";
    format.size = 36;
    format.offset = 0;
    format.effects = 1;
    format.colour = 0x000000;
    return format;
}

void install_case_view_windows() {
    // Both hooks open their windows modally and return only when those windows close.
    frame::set_hook(frame::hook::kCaseView, [] { open_case_view_window(); });
    frame::set_hook(frame::hook::kDataOverview, [] { open_data_overview_window(); });
}

void open_case_view_window() {
    CaseViewWindow window;
    // A window that closed itself while being constructed, for example because the patient could
    // not be found, is never run.
    if (!window.closed_by_itself()) services::current().run_modal(&window);
}

CaseViewWindow::CaseViewWindow(QWidget* parent) : ui::WindowBase(QStringLiteral("窗口_病例查看"), parent) {
    setWindowTitle(QString());
    setAccessibleName(QStringLiteral("病例查看"));
    setGeometry(kDesignLeft, kDesignTop, kDesignWidth, kDesignHeight);
    build_controls();
    init_case_view();
}

void CaseViewWindow::build_controls() {
    // The group boxes lie behind their controls: made first.
    分组框1 = ui::make_group_box(this, "分组框1", QStringLiteral("日期"), 184, 32, 120, 24);
    分组框2 = ui::make_group_box(this, "分组框2", QStringLiteral("打印日期"), 456, 624, 80, 24);

    透明标签1 = ui::make_label(this, "透明标签1", QStringLiteral("日期："), 24, 24, 96, 40);
    // Item 0 is always kAllCaseRecordsItem. Item i + 1 stands for listed_cases_[i], and
    // show_case_view_text and the edit and delete handlers all rely on this mapping.
    组合框_日期 = ui::make_list(this, "组合框_日期", 120, 24, 344, 36);
    组合框_日期->setEditable(false);
    透明标签1->setBuddy(组合框_日期);

    按钮_复制病例 = ui::make_button(this, "按钮_复制病例", QStringLiteral("复制病例"), 488, 16, 184, 56, ui::EnterKey::ignored);
    按钮_编辑病例 = ui::make_button(this, "按钮_编辑病例", QStringLiteral("编辑病例"), 696, 16, 184, 56, ui::EnterKey::ignored);
    按钮_删除病例 = ui::make_button(this, "按钮_删除病例", QStringLiteral("删除本条病例"), 904, 16, 200, 56, ui::EnterKey::ignored);

    编辑框_内容 = new QPlainTextEdit(this);
    编辑框_内容->setObjectName(QStringLiteral("编辑框_内容"));
    编辑框_内容->setContextMenuPolicy(Qt::PreventContextMenu);
    编辑框_内容->setGeometry(0, 96, 1368, 488);
    prepare_read_only_text_box(编辑框_内容);
    编辑框_内容->setAccessibleName(QStringLiteral("病例内容"));

    按钮_打印导出 = ui::make_button(this, "按钮_打印导出", QStringLiteral("打印/导出"), 24, 608, 184, 56, ui::EnterKey::ignored);
    透明标签2 = ui::make_label(this, "透明标签2", QStringLiteral("打印日期："), 240, 616, 136, 40);
    编辑框_打印日期 = make_line_box(this, "编辑框_打印日期", 0);
    编辑框_打印日期->setGeometry(376, 616, 296, 40);
    透明标签2->setBuddy(编辑框_打印日期);

    分组框1->lower();
    分组框2->lower();

    QWidget* order[] = {组合框_日期,   按钮_复制病例, 按钮_编辑病例,  按钮_删除病例,
                        编辑框_内容,   按钮_打印导出, 编辑框_打印日期};
    // Each control is linked to the next in the array, so Tab follows the visual order from the
    // date list to the print date.
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
    ui::name_controls_from_captions(this);

    connect(组合框_日期, &QComboBox::currentIndexChanged, this, [this] { show_case_view_text(); });
    ui::on_key(组合框_日期, Qt::Key_Return, [this] { 编辑框_内容->setFocus(); });
    connect(按钮_复制病例, &QPushButton::clicked, this, [this] { copy_case_view_text(); });
    ui::on_key(按钮_复制病例, Qt::Key_Return, [this] { copy_case_view_text(); });
    connect(按钮_编辑病例, &QPushButton::clicked, this, [this] { edit_case_from_view(); });
    ui::on_key(按钮_编辑病例, Qt::Key_Return, [this] { edit_case_from_view(); });
    // The delete button has no key handler: Enter does nothing on it.
    connect(按钮_删除病例, &QPushButton::clicked, this, [this] { delete_case_from_view(); });
    ui::on_key(按钮_删除病例, Qt::Key_Return, [] {});
    connect(按钮_打印导出, &QPushButton::clicked, this, [this] { print_or_export_case_view(); });
    ui::on_key(按钮_打印导出, Qt::Key_Return, [this] { print_or_export_case_view(); });
    // The print date box is checked in the date-and-time form each time it loses focus.
    check_date_box_on_focus_loss(编辑框_打印日期, DateBoxForm::DateAndTime);
}

void CaseViewWindow::close_by_itself() {
    closed_by_itself_ = true;
    close_now();
}

void CaseViewWindow::init_case_view() {
    auto& app = frame::app();
    app.case_view_text_format = case_text_format();
    apply_default_char_format(编辑框_内容, app.case_view_text_format);

    set_box_text(编辑框_打印日期, today_date_box_text(DateBoxForm::DateAndTime));
    // The print date can be typed in only when the setting 自定义打印日期 is not "0".
    编辑框_打印日期->setReadOnly(engine::read_setting(settings_path(), "打印内容", "自定义打印日期") == "0");
    apply_default_char_format(编辑框_打印日期, app.entry_text_format);
    // Shown from its start (the year), should a date typed in be longer.
    编辑框_打印日期->setCursorPosition(0);

    // An unreadable case file closes the window before any text is shown, so open_case_view_window
    // does not run it.
    if (!fill_case_date_list()) return close_by_itself();
    show_case_view_text();
    // show_case_view_text may have closed the window, for example when no patient record exists;
    // scaling and fitting are then skipped.
    if (closed_by_itself_) return;
    ::scale_window_for_dpi(this, 100);
    // The date and time whole in the entry font, which the design's box is
    // too narrow for.
    fit_date_box_to_text(编辑框_打印日期, DateBoxForm::DateAndTime);
}

// If the case database is not open, the list holds only the all-records item and listed_at_ stays
// 0. cases_as_listed is then false, so a visit would be looked up afresh.
bool CaseViewWindow::fill_case_date_list() {
    QStringList items{QString::fromUtf8(kAllCaseRecordsItem)};
    listed_cases_.clear();
    listed_at_ = 0;
    engine::databases().set_current(records::cases_alias);
    if (engine::Database* cases = engine::databases().get(records::cases_alias)) {
        cases->go_to_first();
        // Before the pass: a write during it counts.
        const common::Result<uint32_t> counter = cases->change_counter();
        common::Result<std::vector<CaseOfPatient>> listed = cases_of_patient(*cases, frame::app().current_patient_key);
        if (!listed) {
            records::show_error(records::read_failure_message(listed.failure()), this);
            return false;
        }
        // A counter that could not be read is stored as 0, which cases_as_listed never accepts, so
        // the cached list is not trusted.
        listed_at_ = counter ? *counter : 0;
        listed_cases_ = std::move(*listed);
        items.reserve(static_cast<qsizetype>(listed_cases_.size()) + 1);
        for (const CaseOfPatient& c : listed_cases_) items << QString::fromStdString(common::date_time_text(c.visit));
    }
    ui::fill_combo(组合框_日期, items, 0);
    return true;
}

common::Result<bool> CaseViewWindow::find_shown_patient(engine::Database& patients) {
    // Where it was found last, while nothing has been written since.
    const common::Result<uint32_t> counter = patients.change_counter();
    // The cached record number is reused only when a search has succeeded before, the counter was
    // read then and now, and it has not changed. A stored counter of 0 is never treated as a
    // match.
    if (patient_record_no_ > 0 && patients_at_ != 0 && counter && *counter == patients_at_) {
        patients.go_to(patient_record_no_);
        return true;
    }
    // The counter is taken before the search, so a write made during the search makes the next
    // call search again.
    patients_at_ = counter ? *counter : 0;
    patient_record_no_ = 0;
    const common::Result<bool> found = find_patient_record(patients, frame::app().current_patient_key);
    if (!found.ok()) return found;
    if (!*found) return false;
    const common::Result<int> number = patients.current_record_number();
    if (!number) return number.failure();
    patient_record_no_ = *number;
    return true;
}

bool CaseViewWindow::cases_as_listed(engine::Database& cases) {
    const common::Result<uint32_t> counter = cases.change_counter();
    return listed_at_ != 0 && counter && *counter == listed_at_;
}

void CaseViewWindow::show_case_view_text() {
    auto& app = frame::app();
    // The sound plays on every refresh, including the first one while the window opens.
    services::current().play_sound(QString::fromStdString(app.resource_folder + "音效/加载.wav"));
    const int index = 组合框_日期->currentIndex();
    const std::string& key = app.current_patient_key;

    // In one-visit mode the delete button shows only once the chosen visit
    // was found, so that no deletion or edit acts on another record.
    按钮_删除病例->setVisible(false);
    // Until the chosen visit is read, edit and delete see 0 and refuse to act on a stale record.
    shown_record_no_ = 0;

    // A file that could not be read is said so; the text stays as it was
    // (an opening window closes: it has nothing to show).
    const auto unreadable = [this, index](const common::Failure& failure) {
        records::show_error(records::read_failure_message(failure), this);
        // Closing happens only when the all-records text fails during opening; once the window is
        // visible, the old text simply stays.
        if (index == 0 && !isVisible()) close_by_itself();
    };

    engine::databases().set_current(records::patients_alias);
    engine::Database* patients = engine::databases().get(records::patients_alias);
    // A patients database that is not open counts as "not found" rather than as a read failure.
    common::Result<bool> patient_found = patients != nullptr ? find_shown_patient(*patients) : false;
    common::Result<PatientData> patient = PatientData();
    // The record is read only when it was found; otherwise patient keeps its default value, which
    // is valid.
    if (patient_found.ok() && *patient_found) patient = read_patient(*patients);
    if (!patient_found.ok() || !patient.ok())
        return unreadable(!patient_found.ok() ? patient_found.failure() : patient.failure());
    if (index == 0) {
        if (!*patient_found) {
            show_box("未找到个人数据！", "错误", services::MsgIcon::Error, this);
            // In all-records mode a missing patient closes only this window. In one-visit mode
            // (below) it ends the application through show_and_end.
            close_by_itself();
            return;
        }
        std::string text = case_patient_part(*patient, clinic_short_name(), AgeCaption::CurrentAge);
        engine::databases().set_current(records::cases_alias);
        if (engine::Database* cases = engine::databases().get(records::cases_alias)) {
            const common::Status read = for_each_case_of_patient(
                *cases, key, [&text](int, const CaseData& record) { text += case_block(record); });
            if (!read) return unreadable(read.failure());
        }
        set_case_text(编辑框_内容, QString::fromStdString(text));
        return;
    }

    if (!*patient_found) return show_and_end("未找到个人数据！", this);
    const std::string patient_part = case_patient_part(*patient, clinic_short_name(), AgeCaption::Age);
    engine::databases().set_current(records::cases_alias);
    engine::Database* cases = engine::databases().get(records::cases_alias);
    // If the case database is not open, the function returns with the previous text, the delete
    // button hidden and shown_record_no_ at 0.
    if (cases == nullptr) return;
    // The first case record of the patient at the chosen visit: from the
    // records the date list was made from, while nothing has been written
    // since; otherwise looked up now.
    const common::DateTime visit = common::parse_date_time(组合框_日期->currentText().toStdString());
    if (cases_as_listed(*cases)) {
        const auto listed = std::find_if(listed_cases_.begin(), listed_cases_.end(),
                                         [&visit](const CaseOfPatient& c) { return c.visit == visit; });
        // A visit that is no longer present leaves the previous text on screen, with delete hidden
        // and nothing selected.
        if (listed == listed_cases_.end()) return;
        cases->go_to(listed->record_no);
    } else {
        const common::Result<bool> found = find_case_record(*cases, key, visit);
        if (!found.ok()) return unreadable(found.failure());
        if (!*found) return;
    }
    const common::Result<CaseData> record = read_case(*cases);
    const common::Result<int> number = cases->current_record_number();
    if (!record || !number) return unreadable(!record ? record.failure() : number.failure());
    set_case_text(编辑框_内容, QString::fromStdString(patient_part + case_block(*record)));
    shown_record_no_ = *number;
    // The edit window reads the record to change from app.selected_case_record_no.
    app.selected_case_record_no = shown_record_no_;
    按钮_删除病例->setVisible(true);
}

void CaseViewWindow::edit_case_from_view() {
    if (组合框_日期->currentIndex() == 0 || shown_record_no_ == 0) {
        show_box("请选择需要编辑的病例日期。", "提示", services::MsgIcon::Information, this);
        组合框_日期->setFocus();
        return;
    }
    frame::app().selected_case_record_no = shown_record_no_;
    open_edit_case_window();
    if (closed_by_itself_) return;
    // The edit may have changed the visit, so the date list and the text are rebuilt from the
    // stored data. A list that cannot be read stops here.
    if (!fill_case_date_list()) return;
    show_case_view_text();
}

void CaseViewWindow::delete_case_from_view() {
    if (组合框_日期->currentIndex() == 0) {
        show_box("请在组合框选择要删除的病例日期。", "提示", services::MsgIcon::Information, this);
        组合框_日期->setFocus();
        return;
    }
    // The list holds the all-records item plus one item per visit. A count of 2 therefore means a
    // single visit, which may not be deleted on its own.
    if (组合框_日期->count() < 3) {
        show_box("该患者只有一条病例数据，无法删除，如想删除该患者请直接在患者列表中删除患者。", "提示",
                 services::MsgIcon::Information, this);
        close_by_itself();
        return;
    }
    // The button shows only while a found visit is shown.
    if (shown_record_no_ == 0) return;
    if (services::current().message_box(QStringLiteral("是否删除本条患者病例？"), QStringLiteral("提示"),
                                   services::MsgIcon::Question, services::MsgButtons::YesNo, this) != services::MsgAnswer::Yes)
        return;
    engine::databases().set_current(records::cases_alias);
    engine::Database* cases = engine::databases().get(records::cases_alias);
    // After moving to the shown record, the current record number is checked against it. A
    // mismatch ends the application instead of deleting some other record.
    if (cases != nullptr) cases->go_to(shown_record_no_);
    const common::Result<int> at = cases != nullptr ? cases->current_record_number() : common::Result<int>(0);
    if (!at) return records::show_error(records::read_failure_message(at.failure()), this);
    if (*at != shown_record_no_) return show_and_end("无法定位至记录指针。", this);
    common::Status deleted = cases->delete_current();
    // The record is purged only when the deletion succeeded, and the first failure is the one
    // reported.
    if (deleted) deleted = cases->purge();
    if (!deleted) {
        records::show_error(records::with_cause("患者病例删除失败。", deleted.failure()), this);
        services::current().end_at_once();
    }
    show_box("患者病例删除成功。", "恭喜", services::MsgIcon::Information, this);
    // The window closes after a deletion instead of refreshing, so the opener sees the change when
    // it next reads the records.
    close_by_itself();
}

void CaseViewWindow::copy_case_view_text() {
    const QString text = box_text(编辑框_内容);
    // An empty box is reported instead of putting an empty text on the clipboard.
    if (text.isEmpty()) {
        show_box("患者病例为空！", "提示", services::MsgIcon::Information, this);
        return;
    }
    frame::copy_text_to_clipboard(text);
}

void CaseViewWindow::print_or_export_case_view() {
    // The report receives the selected index (0 for all records), the selected visit text and the
    // print date as typed, in UTF-8.
    cases::print_or_export_case_view(组合框_日期->currentIndex(), 组合框_日期->currentText().toStdString(),
                                     box_text_utf8(编辑框_打印日期), this);
}

}  // namespace cases
