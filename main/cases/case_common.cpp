/*
 * Implements the helpers that the case-entry windows share: fixed item lists, the PatientKey text,
 * date-box texts and their checks, the age read from an ID-card number, the visit text,
 * conversions of box texts, filling the physician list, and the endings of a failed save. The
 * clock, random numbers, message boxes and ending the program all go through services::current().
 * Checks that run on focus loss use a private event filter parented to the watched box, so the
 * filter is deleted together with the box. Box texts are read with "\r\n" line ends and written
 * back with "\n" line ends.
 */
#include "main/cases/case_common.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextEdit>
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "common/text.h"
#include "main/cases/log.h"
#include "main/frame/char_format.h"
#include "main/frame/digit_box.h"
#include "records/records.h"
#include "main/frame/main_window_port.h"
#include "engine/record_db.h"
#include "services/services.h"
#include "ui/window_base.h"

namespace cases {

// ---- fixed item lists ----

const QStringList& sex_items() {
    // Built once on the first call and returned by reference, so every caller shares the same
    // list.
    static const QStringList items = {QStringLiteral("男"), QStringLiteral("女")};
    return items;
}

const QStringList& marital_status_items() {
    static const QStringList items = {QStringLiteral("未婚"), QStringLiteral("已婚"), QStringLiteral("离异"),
                                      QStringLiteral("丧偶"), QStringLiteral("其他")};
    return items;
}

const QStringList& ethnic_group_items() {
    // Split once on single spaces, so each item is one group name in the order written.
    static const QStringList items = QStringLiteral(
        "汉族 蒙古族 回族 壮族 满族 苗族 维吾尔族 土家族 彝族 藏族 布依族 侗族 瑶族 朝鲜族 白族 哈尼族 哈萨克族 "
        "黎族 傣族 畲族 傈僳族 仡佬族 东乡族 高山族 拉祜族 水族 佤族 纳西族 羌族 土族 仫佬族 锡伯族 柯尔克孜族 "
        "达斡尔族 景颇族 毛南族 撒拉族 布朗族 塔吉克族 阿昌族 普米族 鄂温克族 怒族 京族 基诺族 德昂族 保安族 "
        "俄罗斯族 裕固族 乌孜别克族 门巴族 鄂伦春族 独龙族 塔塔尔族 赫哲族 珞巴族")
                                         .split(QLatin1Char(' '));
    return items;
}

// Gives an empty list when from > to; number_items(0, 23) gives 24 items whose index equals their
// value.
QStringList number_items(int from, int to) {
    QStringList items;
    for (int n = from; n <= to; ++n) items << QString::number(n);
    return items;
}

// ---- PatientKey ----

std::string patient_key_from(const common::DateTime& when, int random_tail) {
    const common::DateParts p = when.parts();
    // Only the date and time fields are joined by "-"; the tail follows the second directly:
    // second 7 and tail 48213 give "...-748213".
    return std::to_string(p.year) + "-" + std::to_string(p.month) + "-" + std::to_string(p.day) + "-" +
           std::to_string(p.hour) + "-" + std::to_string(p.minute) + "-" + std::to_string(p.second) +
           std::to_string(random_tail);
}

std::string make_patient_key() {
    const common::DateTime now = services::current().now();
    return patient_key_from(now, services::current().random_int(1000, 99999));
}

// ---- dates ----

QString date_box_text(const common::DateTime& when, DateBoxForm form) {
    const common::DateParts p = when.parts();
    // The DateAndTime form appends the time directly after "日", e.g. "2026年3月6日" + "9时5分".
    QString text = QStringLiteral("%1年%2月%3日").arg(p.year).arg(p.month).arg(p.day);
    if (form == DateBoxForm::DateAndTime) text += QStringLiteral("%1时%2分").arg(p.hour).arg(p.minute);
    return text;
}

void fit_date_box_to_text(QLineEdit* box, DateBoxForm form) {
    const QFontMetrics metrics(box->font());
    // Finds the digit with the largest advance in this font; '0' stays the widest unless another
    // digit is strictly wider.
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit)
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest)) widest = QLatin1Char(digit);
    // The sample date 2000-10-10 10:10 gives every month, day, hour and minute two digits, the
    // most each can have. Replacing each digit with the widest one bounds the width of any real
    // text.
    QString longest = date_box_text(common::DateTime::from_parts(2000, 10, 10, 10, 10, 0), form);
    for (QChar& c : longest)
        if (c.isDigit()) c = widest;
    // As QLineEdit::sizeHint reckons a width: the text, the box's margins
    // inside its frame (two pixels a side), the text cursor, the frame.
    const QMargins margins = box->textMargins();
    // The inner margin of 2 pixels a side, 1 pixel for the cursor and the box's text margins are
    // added before the style adds its frame.
    const QSize text(metrics.horizontalAdvance(longest) + 2 * 2 + 1 + margins.left() + margins.right(),
                     metrics.height());
    QStyleOptionFrame option;
    option.initFrom(box);
    option.rect = box->rect();
    // The frame width is counted only for a box that draws a frame.
    option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    option.state |= QStyle::State_Sunken;
    const int width = box->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, box).width();
    // The box is only ever widened, never narrowed, and its height is kept.
    if (width > box->width()) box->resize(width, box->height());
}

QString today_date_box_text(DateBoxForm form) { return date_box_text(services::current().now(), form); }

bool date_box_text_passes(const QString& text, DateBoxForm form) {
    const std::string utf8 = text.toStdString();
    // The parse comes first; the byte position of "年" then rejects texts that parse but have no
    // four half-width digits before it.
    if (common::parse_date_time(utf8).is_null()) return false;
    if (common::find_text_from(utf8, "年", 1, false) != 5) return false;
    // A text that reads as a date with "年" at byte 5 is "year年month月day日",
    // maybe followed by a time of day: a date only ends at its "日".
    return form != DateBoxForm::VisitDate || text.endsWith(QStringLiteral("日"));
}

bool check_date_box(QLineEdit* box, DateBoxForm form) {
    // A passing text returns at once, and the box and its focus are left untouched.
    if (date_box_text_passes(box_text(box), form)) return true;
    // The reset text is written before the message, so the box already shows today while the
    // message is up.
    set_box_text(box, today_date_box_text(form));
    // The message box runs a modal loop in which the box's window may be destroyed; the QPointer
    // turns null then, and the focus step is skipped.
    QPointer<QLineEdit> guarded(box);
    services::current().message_box(QStringLiteral("您的日期输入有误，日期编辑框已回到当日。"), QStringLiteral("提示"),
                               services::MsgIcon::Information);
    if (guarded) guarded->setFocus(Qt::OtherFocusReason);
    return false;
}

namespace {

// Runs a routine when the watched widget loses the focus.
class FocusLossHandler : public QObject {
public:
    // Parented to the watched widget, so Qt deletes the filter along with it; callers never delete
    // it.
    FocusLossHandler(QWidget* widget, std::function<void()> routine)
        : QObject(widget), routine_(std::move(routine)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            // The routine is copied first: if it destroys the widget, and with it this filter and
            // routine_, the running copy stays valid.
            auto routine = routine_;
            routine();
        }
        // The base result lets the focus-out event still reach the box.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> routine_;
};

}  // namespace

void check_date_box_on_focus_loss(QLineEdit* box, DateBoxForm form) {
    QPointer<QLineEdit> guarded(box);
    new FocusLossHandler(box, [guarded, form] {
        // A box whose window closes or hides loses the focus too: not checked.
        if (!guarded || !guarded->isVisible()) return;
        check_date_box(guarded, form);
    });
}

// ---- age from the ID-card number ----

int id_card_birth_year(const std::string& id_number) {
    // Converted to GBK so that positions count GBK bytes; a full-width digit takes two bytes and
    // shifts the year.
    const std::string bytes = common::utf8_to_gbk_lossless(id_number);
    if (bytes.size() < 7) return 0;
    // substr(6, 4) takes bytes 7 to 10; a text of 7 to 9 bytes gives what is left. A number whose
    // bytes 7 to 10 are "1990" gives 1990.
    return common::int_from_text(common::gbk_to_utf8(bytes.substr(6, 4)));
}

void set_age_from_id_number(const QString& id_number, QComboBox* age_list) {
    // The length is counted in UTF-16 characters, not in GBK bytes.
    if (id_number.size() > 19) return;
    // In 2026 a birth year of 1990 gives age 36, which selects index 36. A birth year of 0 gives
    // 2026, which the range check rejects.
    const int age = services::current().now().parts().year - id_card_birth_year(id_number.toStdString());
    // Age -1 passes and clears the selection; the count check keeps the index inside the list.
    if (age < -1 || age > 150 || age >= age_list->count()) return;
    age_list->setCurrentIndex(age);
}

void set_age_from_id_number_on_focus_loss(QLineEdit* id_box, QComboBox* age_list) {
    QPointer<QLineEdit> box(id_box);
    QPointer<QComboBox> ages(age_list);
    new FocusLossHandler(id_box, [box, ages] {
        // Both pointers are tested because either widget may be gone when the focus leaves.
        if (box && ages) set_age_from_id_number(box_text(box), ages);
    });
}

// ---- visit ----

QString visit_text(const QString& date_box, const QString& hour, const QString& minute) {
    // "2026年3月6日", "9", "5" give "2026年3月6日9时5分0秒".
    return date_box + hour + QStringLiteral("时") + minute + QStringLiteral("分0秒");
}

common::DateTime visit_date_time(const QString& visit) { return common::parse_date_time(visit.toStdString()); }

common::DateTime visit_date_time_of(const QLineEdit* date_box, const QComboBox* hour, const QComboBox* minute) {
    return visit_date_time(visit_text(box_text(date_box), hour->currentText(), minute->currentText()));
}

std::optional<common::DateTime> visit_to_store(QLineEdit* date_box, const QComboBox* hour, const QComboBox* minute) {
    const common::DateTime visit = visit_date_time_of(date_box, hour, minute);
    // Both conditions are needed: the date box must hold a date only, and the whole text,
    // including the hour and minute, must convert. An empty hour text fails the conversion.
    if (date_box_text_passes(box_text(date_box), DateBoxForm::VisitDate) && !visit.is_null()) return visit;
    QPointer<QLineEdit> guarded(date_box);
    services::current().message_box(
        QStringLiteral("就诊日期输入有误，病例未保存。\r\n请输入正确的就诊日期，如2026年3月6日。"),
        QStringLiteral("错误"), services::MsgIcon::Information, services::MsgButtons::Ok, date_box->window());
    if (guarded) guarded->setFocus(Qt::OtherFocusReason);
    return std::nullopt;
}

void fill_hour_and_minute(QComboBox* hour, QComboBox* minute, const common::DateTime& now) {
    const common::DateParts p = now.parts();
    // Because the index equals the value, selecting p.hour and p.minute picks the matching texts.
    ui::fill_combo(hour, number_items(0, 23), p.hour);
    ui::fill_combo(minute, number_items(0, 59), p.minute);
}

int integer_of(const QString& text) { return common::int_from_text(text.toStdString()); }

// ---- input boxes ----

QTextEdit* make_rich_edit_box(QWidget* parent, const char* name) {
    auto* box = new QTextEdit(parent);
    box->setObjectName(QString::fromUtf8(name));
    // Pasted or dropped rich text arrives as plain text.
    box->setAcceptRichText(false);
    box->setTabChangesFocus(true);
    box->setContextMenuPolicy(Qt::PreventContextMenu);
    return box;
}

ui::LineBox* make_line_box(QWidget* parent, const char* name, int max_bytes, int max_chars) {
    auto* box = new ui::LineBox(max_bytes, parent, max_chars);
    box->setObjectName(QString::fromUtf8(name));
    box->setContextMenuPolicy(Qt::PreventContextMenu);
    return box;
}

void apply_default_char_format(QWidget* box, const frame::CharFormat& format) { frame::apply_char_format(box, format); }

QString box_text(const QTextEdit* box) {
    // toPlainText ends lines with "\n"; they are turned into the stored "\r\n".
    return box->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

std::string box_text_utf8(const QTextEdit* box) { return box_text(box).toStdString(); }

QString box_text(const QPlainTextEdit* box) {
    return box->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

std::string box_text_utf8(const QPlainTextEdit* box) { return box_text(box).toStdString(); }

QString box_text(const QLineEdit* box) { return box->text(); }

std::string box_text_utf8(const QLineEdit* box) { return box->text().toStdString(); }

QString with_lf_line_ends(QString text) {
    // "\r\n" is replaced before a lone "\r". In the other order, "a\r\nb" would become "a\n\nb"
    // and gain an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void set_box_text(QTextEdit* box, const QString& text) { box->setPlainText(with_lf_line_ends(text)); }

void set_box_text(QLineEdit* box, const QString& text) { box->setText(ui::LineBox::without_line_breaks(text)); }

namespace {

int field_width(const std::vector<engine::FieldDef>& layout, int field) {
    // Fields are numbered from 1. A field outside the layout gives width 0, which a line box reads
    // as no limit.
    return field >= 1 && field <= static_cast<int>(layout.size()) ? layout[field - 1].width : 0;
}

}  // namespace

int patient_field_width(int field) { return field_width(records::patient_layout(), field); }

int case_field_width(int field) { return field_width(records::case_record_layout(), field); }

void limit_edit_text(QComboBox* list, int max_bytes) {
    // The current text is read before the line edit is replaced and written back afterwards, so
    // the shown text survives the swap.
    const QString text = list->currentText();
    list->setEditable(true);
    list->setLineEdit(new ui::LineBox(max_bytes, list));
    // With NoInsert, Enter adds no item to the list.
    list->setInsertPolicy(QComboBox::NoInsert);
    list->setEditText(text);
}

ui::LineBox* make_integer_text_edit(QWidget* parent, const char* name, int max_bytes, const QString& caption) {
    ui::LineBox* edit = frame::make_digit_box(parent, name, max_bytes, caption);
    edit->setContextMenuPolicy(Qt::PreventContextMenu);
    return edit;
}

QLabel* make_field_label(QWidget* parent, const QString& caption, QWidget* buddy, int x, int y, int w, int h) {
    auto* label = new QLabel(caption, parent);
    label->setGeometry(x, y, w, h);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (buddy) label->setBuddy(buddy);
    return label;
}

// ---- physicians ----

void fill_physician_list(QComboBox* physicians) {
    auto& dbs = engine::databases();
    if (!dbs.set_current(records::physicians_alias)) fail_and_end(QStringLiteral("置当前库：数据3错误。"));
    // Reached only after set_current succeeded, because fail_and_end does not return.
    engine::Database* db = dbs.current();
    QStringList names;
    const common::Status read = db->scan({records::physician::姓名}, [&names](int, const engine::RecordView& r) {
        const std::string_view name = r.text(records::physician::姓名);
        // The name is copied with an explicit length, because a string_view need not end in a null
        // byte.
        names << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        return false;
    });
    if (!read) {
        // On a read failure, names collected before it are dropped, so the list ends up empty
        // rather than partial.
        names.clear();
        records::show_error(records::read_failure_message(read.failure()), physicians->window());
    }
    // Index -1 leaves an empty list with nothing selected.
    ui::fill_combo(physicians, names, names.isEmpty() ? -1 : 0);
}

// ---- endings and after a save ----

void fail_and_end(const QString& text) {
    services::current().message_box(text, QStringLiteral("错误"), services::MsgIcon::Error);
    services::current().end_at_once();
    // The abort keeps the [[noreturn]] declaration true on every path.
    std::abort();  // end_at_once never returns
}

namespace {

void report_unsaved(const std::string& what_failed, QWidget* window) {
    // The caller's cause comes first, followed by the note that the typed input is still in the
    // window.
    const QString text = QString::fromStdString(what_failed) +
                         QStringLiteral("\r\n本次输入的内容未保存，仍保留在窗口中，可稍后重试。");
    services::current().message_box(text, QStringLiteral("错误"), services::MsgIcon::Error, services::MsgButtons::Ok,
                                    window);
}

}  // namespace

void report_failed_save(const QString& message, const common::Failure& failure, QWidget* window) {
    report_unsaved(records::with_cause(message.toStdString(), failure), window);
}

void report_unread_save(const common::Failure& failure, QWidget* window) {
    report_unsaved(records::read_failure_message(failure), window);
}

common::Failure database_not_open(const char* alias) {
    const std::string detail = std::string("the database ") + alias + " is not open";
    qCWarning(lcCases).noquote() << QString::fromStdString(detail);
    // The same detail is logged (without quotes, because of noquote) and stored in the Failure as
    // Fault::Other with an empty third part.
    return common::Failure{common::Fault::Other, detail, std::string()};
}

void after_save_backup_or_end() {
    // A true result returns normally; any other result ends the program with the backup message.
    if (frame::run_after_save_backup()) return;
    fail_and_end(QStringLiteral("自动备份数据失败，请检查设置的自动备份目录是否存在，或重新设置备份目录。"));
}

QString added_sound_path() {
    // resource_folder is joined with no separator added, so it must already end in one.
    return QString::fromStdString(frame::app().resource_folder) + QStringLiteral("音效/添加成功.WAV");
}

void reload_patient_list() { frame::reload_patient_list_of_main_window(); }

}  // namespace cases
