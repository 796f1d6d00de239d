#pragma once
// What the case-entry windows share: the PatientKey, the date-box check, the
// age from an ID-card number, the visit text, the fixed item lists, the rich
// edit boxes with their default character format and texts, the physician
// list, and the endings of a failed save.
//
// Texts are UTF-8. Where a position or width counts bytes it counts GBK bytes
// (common/text.h). Everything that reads the clock, draws a random number,
// shows a box or ends the program goes through services::current().
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "common/datetime.h"
#include "common/result.h"
#include "main/frame/app_context.h"
#include "ui/line_box.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class QWidget;

namespace cases {

// ---- fixed item lists ----

// "男", "女" (index = Sex).
const QStringList& sex_items();
// "未婚", "已婚", "离异", "丧偶", "其他" (index = MaritalStatus).
const QStringList& marital_status_items();
// The 56 ethnic groups, "汉族" first.
const QStringList& ethnic_group_items();
// "from" .. "to" as decimal texts (index = value - from).
QStringList number_items(int from, int to);

// ---- PatientKey ----

// The key of a patient made at `when` with the random tail `random_tail`:
// year-month-day-hour-minute-second without leading zeros, joined by "-",
// directly followed by the tail ("2026-3-6-9-5-7" + "48213").
std::string patient_key_from(const common::DateTime& when, int random_tail);
// A new PatientKey from services::current().now() and
// services::current().random_int(1000, 99999). Nothing tests it for uniqueness.
std::string make_patient_key();

// ---- dates ----

// The forms of the date boxes: what a box accepts and its reset text.
enum class DateBoxForm {
    Date,         // a date, also with a time of day; reset to today: "2026年3月6日"
    DateAndTime,  // a date, also with a time of day; reset to today with the
                  // current hour and minute: "2026年3月6日9时5分"
    VisitDate,    // a date only (the visit of a case: its hour and minute have
                  // lists of their own); reset to today: "2026年3月6日"
};
// The text of `when` in the form (numbers without leading zeros; the
// DateAndTime form always writes hour and minute, also when they are 0).
QString date_box_text(const common::DateTime& when, DateBoxForm form);
// The same for services::current().now(): what the entry windows write into their
// date boxes when they open.
QString today_date_box_text(DateBoxForm form = DateBoxForm::Date);

// True when the text reads as a date-time (common::parse_date_time gives not
// the null date) and its first "年" stands at GBK byte 5 (a four-digit year
// of half-width digits). "2026年3月6日" and "2026年3月6日9时5分" pass; the same
// with full-width digits does not ("年" at byte 9). In the VisitDate form
// nothing may follow the "日" of the date: "2026年3月6日9时" does not pass.
bool date_box_text_passes(const QString& text, DateBoxForm form = DateBoxForm::Date);

// Widens a date box, where it is narrower, so that the longest text of its
// form (every number at its most digits, each the widest digit) shows whole
// in the box's font.
void fit_date_box_to_text(QLineEdit* box, DateBoxForm form);
// check_date_box: when the box's text does not pass, writes the reset text of
// the form built from services::current().now(), shows "您的日期输入有误，日期编辑框已
// 回到当日。" titled "提示" (information icon) and gives the focus back to the
// box. Returns true when the text passed (nothing changed).
bool check_date_box(QLineEdit* box, DateBoxForm form);
// Runs check_date_box whenever the box loses the focus while its window is
// shown (a box whose window closes or hides is not checked).
void check_date_box_on_focus_loss(QLineEdit* box, DateBoxForm form);

// ---- age from the ID-card number ----

// The integer of GBK bytes 7 to 10 (1-based) of the text: the birth year of an
// 18-digit ID-card number. Full-width digits read as digits, leading digits
// are read, and a text whose part does not begin with a digit gives 0.
int id_card_birth_year(const std::string& id_number);

// set_age_from_id_number: when the ID-card text is at most 19 characters long,
// age := current year (services::current().now()) - id_card_birth_year; an age of
// -1 to 150 selects that index of the age list (-1 leaves no item selected),
// any other age leaves the list unchanged. Never shows a message.
void set_age_from_id_number(const QString& id_number, QComboBox* age_list);
// The same, run whenever `id_box` loses the focus.
void set_age_from_id_number_on_focus_loss(QLineEdit* id_box, QComboBox* age_list);

// ---- visit ----

// The most characters a visit date box takes: a date only ("2026年12月31日").
inline constexpr int kVisitDateChars = 11;

// The visit text: the date box text, the hour text, "时", the minute text and
// "分0秒" ("2026年3月6日" "9" "时" "5" "分0秒").
QString visit_text(const QString& date_box, const QString& hour, const QString& minute);
// The visit text converted to a date-time (full-width characters read as
// half-width); a text that does not convert gives the null date-time.
common::DateTime visit_date_time(const QString& visit);
// Both in one from the three controls of a window's visit.
common::DateTime visit_date_time_of(const QLineEdit* date_box, const QComboBox* hour, const QComboBox* minute);
// The visit of the three controls when the date box holds a date only and the
// visit text converts (the hour and minute lists hold a selected value).
// Otherwise a save must not store it: shows "就诊日期输入有误，病例未保存。\r\n
// 请输入正确的就诊日期，如2026年3月6日。" titled "错误" (information icon), gives the
// focus to the date box and returns nullopt.
std::optional<common::DateTime> visit_to_store(QLineEdit* date_box, const QComboBox* hour, const QComboBox* minute);

// Fills the hour list with "0" .. "23" and the minute list with "0" .. "59"
// (index = value) and selects the hour and the minute of `now`.
void fill_hour_and_minute(QComboBox* hour, QComboBox* minute, const common::DateTime& now);

// The integer of a text such as an age item: full-width digits read as
// digits, leading digits are read, empty or no digit gives 0.
int integer_of(const QString& text);

// ---- input boxes ----

// A rich edit box as the entry windows use it for their case texts: several
// lines of plain text (no rich text pasted or dropped), no pop-up menu of its
// own (the right button belongs to the phrase hooks or does nothing).
QTextEdit* make_rich_edit_box(QWidget* parent, const char* name);
// A one-line box of the entry windows (ui::LineBox): at most max_bytes GBK
// bytes (the width of the record field it fills; 0 for none) and max_chars
// characters (0 for none); no pop-up menu of its own.
ui::LineBox* make_line_box(QWidget* parent, const char* name, int max_bytes, int max_chars = 0);
// Gives the box the default character format (frame::apply_char_format).
void apply_default_char_format(QWidget* box, const frame::CharFormat& format);
// The text of a box as stored in the records: lines joined by "\r\n" (the
// line ends of the case texts, the phrases and the reports).
QString box_text(const QTextEdit* box);
std::string box_text_utf8(const QTextEdit* box);
QString box_text(const QPlainTextEdit* box);
std::string box_text_utf8(const QPlainTextEdit* box);
QString box_text(const QLineEdit* box);
std::string box_text_utf8(const QLineEdit* box);
// The text with every line end ("\r\n", "\r" or "\n") as "\n".
QString with_lf_line_ends(QString text);
// Replaces the box's text ("\r\n", "\r" and "\n" all end a line; a one-line
// box takes the text without its line breaks).
void set_box_text(QTextEdit* box, const QString& text);
void set_box_text(QLineEdit* box, const QString& text);

// The GBK byte width of a field of the patient and case records.
int patient_field_width(int field);
int case_field_width(int field);

// An editable drop-down list whose text the user types, limited to max_bytes
// GBK bytes (the 民族 lists); Enter adds no item to the list.
void limit_edit_text(QComboBox* list, int max_bytes);

// An edit box that accepts integer text only (digits, at most `max_bytes` of
// them): the mobile-number boxes. A paste keeps its digits; what cannot be
// taken is said in a message that names the box by caption
// (frame/digit_box.h).
ui::LineBox* make_integer_text_edit(QWidget* parent, const char* name, int max_bytes, const QString& caption);

// A label to the left of a control that names it (its buddy, so that the
// control announces the caption to a screen reader).
QLabel* make_field_label(QWidget* parent, const QString& caption, QWidget* buddy, int x, int y, int w, int h);

// ---- physicians ----

// Makes 数据3 current; when that fails shows "置当前库：数据3错误。" titled "错误"
// (error icon) and ends the program at once. Otherwise fills the list with the
// 姓名 of every physician record, record 1 to the record count, and selects
// the first item (none when there is no physician). A physician file that
// cannot be read is said so, and the list stays empty.
void fill_physician_list(QComboBox* physicians);

// ---- endings and after a save ----

// Shows the text titled "错误" (error icon) and ends the program at once.
[[noreturn]] void fail_and_end(const QString& text);
// A save that failed and stored nothing: the window's own message followed by
// the cause, and that what was typed is still there, titled "错误" (error
// icon) over the window, which stays open as it was.
void report_failed_save(const QString& message, const common::Failure& failure, QWidget* window);
// A save that read a file first and could not: the database that could not
// be read and the cause ("个人信息数据库读取失败。" ...), and that what was typed
// is still there; nothing was stored and the window stays open as it was.
void report_unread_save(const common::Failure& failure, QWidget* window);
// The failure of an operation on a database whose alias is not open (logged).
common::Failure database_not_open(const char* alias);
// frame::run_after_save_backup(); when a due backup failed shows "自动备份数据失败，
// 请检查设置的自动备份目录是否存在，或重新设置备份目录。" titled "错误" (error
// icon) and ends the program at once.
void after_save_backup_or_end();
// resource_folder + "音效/添加成功.WAV".
QString added_sound_path();
// Refills the main window's patient list (reload_patient_list), when the main
// window is open.
void reload_patient_list();

}  // namespace cases
