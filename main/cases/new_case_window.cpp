/*
 * Builds 窗口_新建病例, where a new patient's particulars and his first case are typed together, and
 * stores them. The constructor makes and scales the controls. A 300 ms timer then fills the age,
 * time and physician lists and the entry formats, once. On save, find_patient_on_file looks in 数据1
 * by name and mobile, then by name and ID number. When the user accepts a patient found this way,
 * only a case record goes to 数据2 under his key. Otherwise a new key is made, and the patient and
 * case records are added in one transaction over both files.
 */
#include "main/cases/new_case_window.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <memory>

#include "main/cases/case_common.h"
#include "main/cases/phrase_picker.h"
#include "records/records.h"
#include "main/frame/anchor_layout.h"
#include "main/frame/app_context.h"
#include "main/frame/hooks.h"
#include "ui/controls.h"
#include "engine/record_db.h"
#include "services/services.h"

namespace cases {

namespace {

namespace pf = records::patient;

constexpr int kDesignWidth = 1549, kDesignHeight = 715;
constexpr int kNameBytes = 20;

// 分隔条1: a horizontal line the user can drag up and down. Moving it changes
// nothing but its own place; each drag to a new position runs `on_moved`.
class SplitterLine : public QFrame {
public:
    explicit SplitterLine(QWidget* parent) : QFrame(parent) {
        setFrameShape(QFrame::HLine);
        setFrameShadow(QFrame::Sunken);
        setCursor(Qt::SplitVCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    std::function<void()> on_moved;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QFrame::mousePressEvent(event);
        dragging_ = true;
        // The grab point is kept in the line's own coordinates, and start_y_ records where the
        // drag began so the release can tell whether it moved.
        grab_y_ = event->position().toPoint().y();
        start_y_ = y();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!dragging_) return QFrame::mouseMoveEvent(event);
        // Moves by the pointer's offset from the grab point and keeps x fixed. Worked: grabbed at
        // y 3 and dragged to local y 10, the line moves 7 pixels down.
        move(x(), y() + event->position().toPoint().y() - grab_y_);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!dragging_ || event->button() != Qt::LeftButton) return QFrame::mouseReleaseEvent(event);
        dragging_ = false;
        // A drag that ends where it began runs nothing.
        if (y() != start_y_ && on_moved) {
            // The handler is copied before the call, so it keeps running even if it assigns a new
            // on_moved meanwhile.
            auto handler = on_moved;
            handler();
        }
    }

private:
    bool dragging_ = false;
    int grab_y_ = 0, start_y_ = 0;
};

QComboBox* make_list(QWidget* parent, const char* name, bool editable = false) {
    auto* combo = ui::named(new QComboBox(parent), name);
    combo->setEditable(editable);
    return combo;
}

std::string utf8(const QString& text) { return text.toStdString(); }

}  // namespace

common::Result<bool> find_patient_on_file(engine::Database& patients, const std::string& name,
                                          const std::string& mobile, const std::string& id_number) {
    using namespace records::patient;
    patients.go_to_first();
    const common::Result<bool> by_mobile =
        patients.find([&](const engine::RecordView& r) { return r.text(姓名) == name && r.text(手机号) == mobile; });
    // A read failure or a match by name and mobile returns at once. The name-and-ID search runs
    // only when no such pair matched.
    if (!by_mobile.ok() || *by_mobile) return by_mobile;
    patients.go_to_first();
    return patients.find(
        [&](const engine::RecordView& r) { return r.text(姓名) == name && r.text(身份证号) == id_number; });
}

// build_controls must run first, because prepare_new_case_window starts the timer whose handler
// fills those controls.
NewCaseWindow::NewCaseWindow(QWidget* parent) : ui::WindowBase(QStringLiteral("窗口_新建病例"), parent) {
    setWindowTitle(QStringLiteral("新建病例"));
    resize(kDesignWidth, kDesignHeight);
    build_controls();
    prepare_new_case_window();
}

void NewCaseWindow::build_controls() {
    // Controls are made in visual order, which is the tab order.
    // ---- particulars ----
    编辑框_姓名 = make_line_box(this, "编辑框_姓名", kNameBytes);
    编辑框_姓名->setGeometry(104, 16, 200, 40);
    标签_姓名 = make_field_label(this, QStringLiteral("姓名："), 编辑框_姓名, 8, 16, 96, 40);

    组合框_性别 = make_list(this, "组合框_性别");
    ui::fill_combo(组合框_性别, sex_items(), 0);
    组合框_性别->setGeometry(400, 16, 90, 40);
    标签_性别 = make_field_label(this, QStringLiteral("性别："), 组合框_性别, 320, 16, 80, 40);

    组合框_年龄 = make_list(this, "组合框_年龄");
    // The age list holds only "0" until init_new_case_window appends 1 .. 150.
    ui::fill_combo(组合框_年龄, {QStringLiteral("0")}, 0);
    组合框_年龄->setGeometry(590, 16, 100, 40);
    标签_年龄 = make_field_label(this, QStringLiteral("年龄："), 组合框_年龄, 510, 16, 80, 40);

    组合框_民族 = make_list(this, "组合框_民族", true);
    ui::fill_combo(组合框_民族, ethnic_group_items(), 0);
    // The text is limited to the width of the patient field 名族, and the list starts with 汉族 as its
    // text whatever its first item is.
    limit_edit_text(组合框_民族, patient_field_width(pf::名族));
    组合框_民族->setEditText(QStringLiteral("汉族"));
    组合框_民族->setGeometry(790, 16, 160, 40);
    标签_民族 = make_field_label(this, QStringLiteral("民族："), 组合框_民族, 710, 16, 80, 40);

    组合框_婚姻状况 = make_list(this, "组合框_婚姻状况");
    ui::fill_combo(组合框_婚姻状况, marital_status_items(), 0);
    组合框_婚姻状况->setGeometry(1090, 16, 110, 40);
    标签_婚姻状况 = make_field_label(this, QStringLiteral("婚姻状况："), 组合框_婚姻状况, 970, 16, 120, 40);

    编辑框_手机号 = make_integer_text_edit(this, "编辑框_手机号", 15, QStringLiteral("手机号"));
    编辑框_手机号->setGeometry(1310, 16, 230, 40);
    标签_手机号 = make_field_label(this, QStringLiteral("手机号："), 编辑框_手机号, 1216, 16, 94, 40);

    编辑框_身份证号 = make_line_box(this, "编辑框_身份证号", patient_field_width(pf::身份证号));
    编辑框_身份证号->setGeometry(124, 72, 360, 44);
    标签_身份证号 = make_field_label(this, QStringLiteral("身份证号："), 编辑框_身份证号, 8, 72, 116, 44);

    编辑框_家庭住址 = make_line_box(this, "编辑框_家庭住址", patient_field_width(pf::家庭住址));
    编辑框_家庭住址->setGeometry(620, 72, 500, 44);
    标签_家庭住址 = make_field_label(this, QStringLiteral("家庭住址："), 编辑框_家庭住址, 500, 72, 120, 44);

    编辑框_职业 = make_line_box(this, "编辑框_职业", patient_field_width(pf::职业));
    编辑框_职业->setGeometry(1220, 72, 320, 44);
    标签_职业 = make_field_label(this, QStringLiteral("职业："), 编辑框_职业, 1140, 72, 80, 44);

    auto* splitter = new SplitterLine(this);
    分隔条1 = ui::named(splitter, "分隔条1");
    分隔条1->setGeometry(8, 126, 1533, 8);
    // Dragging the line runs splitter_dragged; no other control moves.
    splitter->on_moved = [this] { splitter_dragged(); };

    // ---- the case ----
    编辑框_诊疗号 = make_line_box(this, "编辑框_诊疗号", case_field_width(records::case_record::诊疗号));
    编辑框_诊疗号->setGeometry(104, 144, 300, 44);
    标签_诊疗号 = make_field_label(this, QStringLiteral("诊疗号："), 编辑框_诊疗号, 8, 144, 96, 44);

    组合框_诊疗医师 = make_list(this, "组合框_诊疗医师");
    组合框_诊疗医师->setGeometry(544, 144, 200, 44);
    标签_诊疗医师 = make_field_label(this, QStringLiteral("诊疗医师："), 组合框_诊疗医师, 424, 144, 120, 44);

    编辑框_就诊日期 = make_line_box(this, "编辑框_就诊日期", 0, kVisitDateChars);
    编辑框_就诊日期->setGeometry(884, 144, 300, 44);
    标签_就诊时间 = make_field_label(this, QStringLiteral("就诊时间："), 编辑框_就诊日期, 764, 144, 120, 44);
    组合框_小时 = make_list(this, "组合框_小时");
    组合框_小时->setGeometry(1194, 144, 80, 44);
    标签_时 = make_field_label(this, QStringLiteral("时"), 组合框_小时, 1276, 144, 30, 44);
    标签_时->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    组合框_分钟 = make_list(this, "组合框_分钟");
    组合框_分钟->setGeometry(1310, 144, 80, 44);
    标签_分 = make_field_label(this, QStringLiteral("分"), 组合框_分钟, 1392, 144, 30, 44);
    标签_分->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Nine case texts, three to a row.
    struct Field {
        QTextEdit** box;
        QLabel** label;
        const char* name;
        const char* caption;
    };
    const Field fields[] = {
        {&编辑框_主诉, &标签_主诉, "编辑框_主诉", "主诉："},
        {&编辑框_现病史, &标签_现病史, "编辑框_现病史", "现病史："},
        {&编辑框_体格检查, &标签_体格检查, "编辑框_体格检查", "体格检查："},
        {&编辑框_既往史, &标签_既往史, "编辑框_既往史", "既往史："},
        {&编辑框_诊断, &标签_诊断, "编辑框_诊断", "诊断："},
        {&编辑框_治疗原则, &标签_治疗原则, "编辑框_治疗原则", "治疗原则："},
        {&编辑框_处方, &标签_处方, "编辑框_处方", "处方/处置："},
        {&编辑框_医生批注, &标签_医生批注, "编辑框_医生批注", "医生批注："},
        {&编辑框_备注, &标签_备注, "编辑框_备注", "备注："},
    };
    for (int i = 0; i < 9; ++i) {
        // Three boxes to a row, 512 pixels apart, rows 140 apart. Worked: i = 4 (诊断) gives x 520
        // and y 340, with its box at x 644.
        const int x = 8 + (i % 3) * 512, y = 200 + (i / 3) * 140;
        *fields[i].box = make_rich_edit_box(this, fields[i].name);
        (*fields[i].box)->setGeometry(x + 124, y, 380, 130);
        *fields[i].label = make_field_label(this, QString::fromUtf8(fields[i].caption), *fields[i].box, x, y, 124, 44);
        (*fields[i].label)->setAlignment(Qt::AlignRight | Qt::AlignTop);
    }

    按钮_确定添加 = ui::make_button(this, "按钮_确定添加", QStringLiteral("确定添加"), 520, 632, 200, 64);
    按钮_取消 = ui::make_button(this, "按钮_取消", QStringLiteral("取消"), 830, 632, 200, 64);

    // The timer has no interval yet; prepare_new_case_window starts it with 300 ms.
    时钟_载入窗口组件初始化 = ui::named(new QTimer(this), "时钟_载入窗口组件初始化");

    ui::name_controls_from_captions(this);

    // ---- handlers ----
    connect(时钟_载入窗口组件初始化, &QTimer::timeout, this, [this] { init_new_case_window(); });
    connect(按钮_确定添加, &QPushButton::clicked, this, [this] { save_new_case(); });
    connect(按钮_取消, &QPushButton::clicked, this, [this] { cancel_new_case(); });
    check_date_box_on_focus_loss(编辑框_就诊日期, DateBoxForm::VisitDate);
    set_age_from_id_number_on_focus_loss(编辑框_身份证号, 组合框_年龄);

    // 主诉 .. 处方 get kinds 1 to 7 and 备注 gets 8; 医生批注 has no hooks.
    const std::pair<QTextEdit*, int> hooked[] = {
        {编辑框_主诉, 1}, {编辑框_现病史, 2}, {编辑框_体格检查, 3}, {编辑框_既往史, 4},
        {编辑框_诊断, 5}, {编辑框_治疗原则, 6}, {编辑框_处方, 7},   {编辑框_备注, 8},
    };
    for (const auto& [box, kind] : hooked) attach_phrase_hooks(box, kind, PhraseKey::Apps);
}

void NewCaseWindow::prepare_new_case_window() {
    scale_window_for_dpi(this, 100);
    时钟_载入窗口组件初始化->start(300);
}

void NewCaseWindow::init_new_case_window() {
    时钟_载入窗口组件初始化->stop();
    // Stopping the timer and checking filled_ make the fill run once, even if the timeout comes
    // again.
    if (filled_) return;
    filled_ = true;

    组合框_年龄->addItems(number_items(1, 150));
    // The list is "0" followed by "1" .. "150", so index 30 is the item "30".
    组合框_年龄->setCurrentIndex(30);

    const common::DateTime now = services::current().now();
    fill_hour_and_minute(组合框_小时, 组合框_分钟, now);

    for (QWidget* box : std::initializer_list<QWidget*>{
             编辑框_身份证号, 编辑框_家庭住址, 编辑框_职业, 编辑框_诊疗号, 编辑框_主诉, 编辑框_现病史, 编辑框_体格检查,
             编辑框_既往史, 编辑框_诊断, 编辑框_治疗原则, 编辑框_处方, 编辑框_医生批注, 编辑框_备注, 编辑框_就诊日期})
        apply_default_char_format(box, frame::app().entry_text_format);

    // The date comes from the same now as the hour and minute lists, so date and time agree.
    set_box_text(编辑框_就诊日期, date_box_text(now, DateBoxForm::VisitDate));

    fill_physician_list(组合框_诊疗医师);
}

std::vector<engine::Value> NewCaseWindow::patient_record_values(const std::string& patient_key) const {
    return {
        utf8(编辑框_姓名->text()),
        static_cast<int32_t>(组合框_性别->currentIndex()),
        static_cast<int32_t>(integer_of(组合框_年龄->currentText())),
        utf8(组合框_民族->currentText()),
        static_cast<int32_t>(组合框_婚姻状况->currentIndex()),
        utf8(编辑框_手机号->text()),
        box_text_utf8(编辑框_身份证号),
        box_text_utf8(编辑框_家庭住址),
        box_text_utf8(编辑框_职业),
        patient_key,
        box_text_utf8(编辑框_诊断),
    };
}

std::vector<engine::Value> NewCaseWindow::case_record_values(const std::string& patient_key,
                                                         const common::DateTime& visit) const {
    // Fourteen values in the same field order as CaseFormWindow::case_record_values, with the age
    // taken from the age list.
    return {
        box_text_utf8(编辑框_诊疗号),
        box_text_utf8(编辑框_主诉),
        box_text_utf8(编辑框_现病史),
        box_text_utf8(编辑框_体格检查),
        box_text_utf8(编辑框_既往史),
        box_text_utf8(编辑框_诊断),
        box_text_utf8(编辑框_治疗原则),
        box_text_utf8(编辑框_处方),
        box_text_utf8(编辑框_医生批注),
        box_text_utf8(编辑框_备注),
        utf8(组合框_诊疗医师->currentText()),
        visit,
        patient_key,
        static_cast<int32_t>(integer_of(组合框_年龄->currentText())),
    };
}

void NewCaseWindow::save_new_case() {
    const QString name = 编辑框_姓名->text();
    // Name and mobile are both required; the ID number is not.
    if (name.isEmpty() || 编辑框_手机号->text().isEmpty()) {
        services::current().message_box(QStringLiteral("患者姓名或手机号不可为空，请输入。"), QStringLiteral("错误"),
                                   services::MsgIcon::Information);
        编辑框_姓名->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A visit that does not read as a date is never stored.
    const std::optional<common::DateTime> visit = visit_to_store(编辑框_就诊日期, 组合框_小时, 组合框_分钟);
    if (!visit) return;

    auto& dbs = engine::databases();
    dbs.set_current(records::patients_alias);  // not tested: without 数据1 nobody is found and the add fails
    engine::Database* patients = dbs.get(records::patients_alias);
    // A patient file that cannot be read tells nobody on file or not: nothing
    // is stored (no second copy of a patient), the window stays as typed.
    const common::Result<bool> on_file =
        patients ? find_patient_on_file(*patients, utf8(name), utf8(编辑框_手机号->text()), box_text_utf8(编辑框_身份证号))
                 : false;
    if (!on_file.ok()) return report_unread_save(on_file.failure(), this);
    // The question comes only when a patient was found. A No answer falls through to a new patient
    // with a new key.
    const bool add_to_patient_on_file =
        *on_file && services::current().message_box(
                       QStringLiteral("该患者已存在。\r\n点击 “是” 将病例内容增加至原有患者。\r\n点击 “否” "
                                      "新建患者并添加病例到新患者。"),
                       QStringLiteral("提示"), services::MsgIcon::Question, services::MsgButtons::YesNo) == services::MsgAnswer::Yes;

    // A save that fails stores nothing: the window stays open with all that
    // was typed, to try again.
    if (add_to_patient_on_file) {
        // The found patient's key is read from 数据1's current record, where find_patient_on_file's
        // search stopped.
        const common::Result<std::string> key = patients->read_text(records::patient::病例号);
        if (!key) return report_unread_save(key.failure(), this);
        dbs.set_current(records::cases_alias);  // not tested: without 数据2 the add fails
        engine::Database* cases = dbs.get(records::cases_alias);
        const common::Status added =
            cases ? cases->add_record(case_record_values(*key, *visit)) : database_not_open(records::cases_alias);
        if (!added) return report_failed_save(QStringLiteral("病例数据添加失败！"), added.failure(), this);
        reload_patient_list();
        services::current().play_sound(added_sound_path());
        services::current().message_box(QStringLiteral("患者 ") + name + QStringLiteral(" 病例增加成功！"),
                                   QStringLiteral("恭喜"), services::MsgIcon::Information);
        // This branch closes without the after-save backup that the new-patient branch runs.
        close_now();
        return;
    }

    // A fresh key is made only for a new patient, and both records below carry it.
    const std::string key = make_patient_key();
    if (!patients) fail_and_end(QStringLiteral("个人信息数据库添加失败。"));
    // Either failure here ends the program instead of being reported as a failed save.
    if (!dbs.set_current(records::cases_alias)) fail_and_end(QStringLiteral("置当前库：数据2错误。"));
    // The new patient and his first case are one transaction over both files:
    // stored together or not at all, also when the program is killed meanwhile.
    engine::Database* cases = dbs.current();
    bool case_failed = false;
    engine::Database* not_taking_part = nullptr;
    const common::Status saved = engine::Database::in_one_transaction(
        {patients, cases},
        [&]() -> common::Status {
            // The patient is added first. If that add fails, the case add is skipped and
            // case_failed stays false.
            if (common::Status added = patients->add_record(patient_record_values(key)); !added) return added;
            common::Status added = cases->add_record(case_record_values(key, *visit));
            case_failed = !added;
            return added;
        },
        &not_taking_part);
    if (!saved)
        return report_failed_save(case_failed || not_taking_part == cases ? QStringLiteral("病例数据添加失败！")
                                                                          : QStringLiteral("个人信息数据库添加失败。"),
                                  saved.failure(), this);
    reload_patient_list();
    services::current().play_sound(added_sound_path());
    services::current().message_box(QStringLiteral("患者病例添加成功！"), QStringLiteral("恭喜"), services::MsgIcon::Information);
    after_save_backup_or_end();
    close_now();
}

void NewCaseWindow::cancel_new_case() { close_now(); }


void NewCaseWindow::set_age_from_id_number() { cases::set_age_from_id_number(box_text(编辑框_身份证号), 组合框_年龄); }

void NewCaseWindow::splitter_dragged() {
    // Only shows a notice; the line stays where it was dragged.
    services::current().message_box(QStringLiteral("求求你不要动我，我会很疼的！"), QStringLiteral("彩蛋"),
                               services::MsgIcon::Information);
}

void open_new_case_window() {
    // The window is destroyed when run_modal returns. There is no opened() check before it runs.
    std::unique_ptr<NewCaseWindow> window(new NewCaseWindow);
    services::current().run_modal(window.get());
}

void install_new_case_window() { frame::set_hook(frame::hook::kNewCase, [] { open_new_case_window(); }); }

}  // namespace cases
