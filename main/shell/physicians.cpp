// 窗口_医师管理: the physician list of 数据3 with adding, deleting and copying.
#include "main/shell/physicians.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <memory>

#include "common/text.h"
#include "records/records.h"
#include "main/frame/anchor_layout.h"
#include "main/frame/app_context.h"
#include "main/frame/char_format.h"
#include "main/frame/digit_box.h"
#include "main/shell/clinic_settings.h"
#include "main/frame/hooks.h"
#include "main/shell/print_settings.h"
#include "main/shell/rich_edit_box.h"
#include "ui/controls.h"
#include "engine/record_db.h"
#include "services/services.h"

namespace shell {

namespace {

constexpr int kWindowWidth = 1400, kWindowHeight = 890;
// Each limit is the first argument of its ui::LineBox or digit box, so it caps what the user can
// type into 姓名, 手机号, 工号 or 身份证号.
constexpr int kNameBytes = 20, kMobileBytes = 15, kStaffNumberBytes = 20, kIdNumberBytes = 20;
constexpr int kSpecialityChars = 500;

const QString kTitleError = QStringLiteral("错误");
const QString kTitleCongratulations = QStringLiteral("恭喜");

// Looks the database up by physicians_alias on every call instead of taking the current one, so
// the result holds even after another window changes the current database; it may be null, and
// every caller checks for that.
engine::Database* physician_database() { return engine::databases().get(records::physicians_alias); }

// A missing database counts as a successful zero, while a failing record_count passes its failure
// on; so with no database confirm_physician_window_close asks about adding a physician, and
// init_physician_window proposes "01".
common::Result<int> physician_count() {
    engine::Database* db = physician_database();
    return db ? db->record_count() : 0;
}

void report_unreadable(const common::Failure& failure, QWidget* parent) {
    records::show_error(records::read_failure_message(failure), parent);
}

}  // namespace

// The proposal comes from the count alone and is never checked against existing numbers: with
// records 01, 02 and 03, deleting 01 leaves a count of 2 and proposes "03", which add_physician's
// duplicate check then refuses.
QString proposed_staff_number(int record_count) {
    return QStringLiteral("0") + QString::number(record_count + 1);
}

// Six label/value lines joined by CRLF in list column order, with no CRLF after the last; an empty
// cell leaves its label with nothing after it.
QString physician_info_text(const QString& name, const QString& sex, const QString& mobile,
                            const QString& staff_number, const QString& id_number, const QString& speciality) {
    return QStringLiteral("医师姓名：") + name + QStringLiteral("\r\n性别：") + sex + QStringLiteral("\r\n手机号：") +
           mobile + QStringLiteral("\r\n工号：") + staff_number + QStringLiteral("\r\n身份证号：") + id_number +
           QStringLiteral("\r\n特长：") + speciality;
}

// Order matters: controls first, then buddies, tab order and signals, then
// name_controls_from_captions, and only then init_physician_window, which may end the program.
PhysicianWindow::PhysicianWindow(QWidget* parent) : ui::WindowBase(QStringLiteral("窗口_医师管理"), parent) {
    setWindowTitle(QStringLiteral("医师管理"));
    resize(kWindowWidth, kWindowHeight);

    透明标签2 = ui::make_label(this, "透明标签2", QStringLiteral("添 加 医 师："), 16, 16, 300, 48);

    // The group boxes lie behind their inputs: made before them.
    透明标签1 = ui::make_label(this, "透明标签1", QStringLiteral("姓名："), 16, 80, 104, 48);
    分组框1 = ui::make_group_behind(this, "分组框1", QStringLiteral("医师姓名"), 120, 80);
    编辑框_姓名 = ui::named(new ui::LineBox(kNameBytes, this), "编辑框_姓名");
    编辑框_姓名->setGeometry(120, 80, 300, 48);

    透明标签3 = ui::make_label(this, "透明标签3", QStringLiteral("性别："), 448, 80, 104, 48);
    分组框2 = ui::make_group_behind(this, "分组框2", QStringLiteral("医师性别"), 552, 80);
    组合框_性别 = ui::make_list(this, "组合框_性别", 552, 80, 160, 48);
    组合框_性别->addItems({QStringLiteral("男"), QStringLiteral("女")});
    // The index itself is stored as 性别 (0 男, 1 女), and reload_physician_list maps it back the same
    // way.
    组合框_性别->setCurrentIndex(0);

    透明标签6 = ui::make_label(this, "透明标签6", QStringLiteral("手机号："), 744, 80, 136, 48);
    分组框6 = ui::make_group_behind(this, "分组框6", QStringLiteral("医师手机号"), 880, 80);
    编辑框_手机号 = frame::make_digit_box(this, "编辑框_手机号", kMobileBytes, QStringLiteral("手机号"));
    编辑框_手机号->setGeometry(880, 80, 300, 48);

    透明标签4 = ui::make_label(this, "透明标签4", QStringLiteral("工号："), 16, 152, 104, 48);
    分组框3 = ui::make_group_behind(this, "分组框3", QStringLiteral("医师工号"), 120, 152);
    编辑框_工号 = ui::named(new ui::LineBox(kStaffNumberBytes, this), "编辑框_工号");
    编辑框_工号->setGeometry(120, 152, 300, 48);

    透明标签5 = ui::make_label(this, "透明标签5", QStringLiteral("身份证号："), 448, 152, 168, 48);
    分组框4 = ui::make_group_behind(this, "分组框4", QStringLiteral("医师身份证号"), 616, 152);
    编辑框_身份证号 = ui::named(new ui::LineBox(kIdNumberBytes, this), "编辑框_身份证号");
    编辑框_身份证号->setGeometry(616, 152, 564, 48);

    透明标签11 = ui::make_label(this, "透明标签11", QStringLiteral("特长："), 16, 224, 104, 48);
    分组框11 = ui::make_group_behind(this, "分组框11", QStringLiteral("医师特长"), 120, 224);
    // At most 500 characters, and no more than the record field 特长 holds, so
    // that nothing the user typed is cut away when it is stored.
    const int speciality_bytes = records::physician_layout()[records::physician::特长 - 1].width;
    // Two limits: at most kSpecialityChars characters and at most the byte width of the 特长 field.
    编辑框_特长 = ui::named(new RichEditBox(kSpecialityChars, this, speciality_bytes), "编辑框_特长");
    编辑框_特长->setGeometry(120, 224, 1060, 136);

    // One tall button spanning both input rows (y 80 to 360).
    按钮_添加医师 = ui::make_button(this, "按钮_添加医师", QStringLiteral("添加医师"), 1200, 80, 184, 280);

    列表框_医师信息 = ui::named(new QTreeWidget(this), "列表框_医师信息");
    列表框_医师信息->setGeometry(16, 384, 1368, 400);
    // The six columns match the six fields read in reload_physician_list and the six cells
    // copy_physician_info reads by index; column 3 holds 工号, the key delete_selected_physician
    // deletes by.
    列表框_医师信息->setColumnCount(6);
    列表框_医师信息->setHeaderLabels({QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("手机号"),
                                     QStringLiteral("工号"), QStringLiteral("身份证号"), QStringLiteral("特长")});
    const int widths[] = {200, 100, 300, 200, 400, 2048};
    for (int c = 0; c < 6; ++c) 列表框_医师信息->setColumnWidth(c, widths[c]);
    // With stretching off the widths stay fixed; the 2048-wide 特长 column runs past the 1368-wide
    // view, so the list scrolls sideways.
    列表框_医师信息->header()->setStretchLastSection(false);
    列表框_医师信息->setRootIsDecorated(false);
    列表框_医师信息->setItemsExpandable(false);
    列表框_医师信息->setUniformRowHeights(true);
    列表框_医师信息->setAllColumnsShowFocus(true);
    // Single row selection makes selectedItems() hold at most one row, which delete and copy take
    // with first().
    列表框_医师信息->setSelectionMode(QAbstractItemView::SingleSelection);
    列表框_医师信息->setSelectionBehavior(QAbstractItemView::SelectRows);
    列表框_医师信息->setEditTriggers(QAbstractItemView::NoEditTriggers);
    列表框_医师信息->setAccessibleName(QStringLiteral("医师信息"));

    按钮_复制医师信息 = ui::make_button(this, "按钮_复制医师信息", QStringLiteral("复制医师信息"), 16, 808, 240, 64);
    按钮_删除选中医师 = ui::make_button(this, "按钮_删除选中医师", QStringLiteral("删除选中医师"), 280, 808, 240, 64,
                                     ui::EnterKey::ignored);  // no key handler of its own
    按钮_关闭 = ui::make_button(this, "按钮_关闭", QStringLiteral("关闭"), 1144, 808, 240, 64);

    // Buddies and descriptions: a screen reader announces each input by its
    // caption and the title of the group box behind it.
    const std::pair<QLabel*, QWidget*> buddies[] = {{透明标签1, 编辑框_姓名},   {透明标签3, 组合框_性别},
                                                    {透明标签6, 编辑框_手机号}, {透明标签4, 编辑框_工号},
                                                    {透明标签5, 编辑框_身份证号}, {透明标签11, 编辑框_特长}};
    const QGroupBox* groups[] = {分组框1, 分组框2, 分组框6, 分组框3, 分组框4, 分组框11};
    // buddies and groups are parallel by index: reorder both or captions get the wrong
    // descriptions.
    for (std::size_t i = 0; i < std::size(buddies); ++i) {
        buddies[i].first->setBuddy(buddies[i].second);
        buddies[i].second->setAccessibleDescription(groups[i]->title());
    }

    // Tab order follows the visual order.
    QWidget* order[] = {编辑框_姓名, 组合框_性别,     编辑框_手机号,     编辑框_工号,      编辑框_身份证号, 编辑框_特长,
                        按钮_添加医师, 列表框_医师信息, 按钮_复制医师信息, 按钮_删除选中医师, 按钮_关闭};
    // Chains neighbours: eleven widgets give ten setTabOrder calls.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

    connect(按钮_添加医师, &QPushButton::clicked, this, [this] { add_physician(); });
    connect(按钮_复制医师信息, &QPushButton::clicked, this, [this] { copy_physician_info(); });
    connect(按钮_删除选中医师, &QPushButton::clicked, this, [this] { delete_selected_physician(); });
    connect(按钮_关闭, &QPushButton::clicked, this, [this] { close_physician_window(); });

    ui::name_controls_from_captions(this);
    init_physician_window();
}

// After the first lines, 数据3 is the current database or the program has ended; set_current failing
// shows the error and calls end_at_once.
void PhysicianWindow::init_physician_window() {
    frame::apply_char_format(编辑框_特长, frame::app().entry_text_format);
    if (!engine::databases().set_current(records::physicians_alias)) {
        services::current().message_box(QStringLiteral("置当前库：数据3错误。"), kTitleError, services::MsgIcon::Error,
                                   services::MsgButtons::Ok, this);
        services::current().end_at_once();
    }
    // A physician file that cannot be read proposes no 工号 and lists nobody;
    // reload_physician_list says why.
    if (const common::Result<int> count = physician_count(); count) 编辑框_工号->setText(proposed_staff_number(*count));
    reload_physician_list();
    // Scales the window after it has been filled.
    scale_window_for_dpi(this, 100);
}

void PhysicianWindow::reload_physician_list() {
    namespace f = records::physician;
    // Cleared first, so a read failure leaves the list empty rather than stale.
    列表框_医师信息->clear();
    engine::Database* db = physician_database();
    if (!db) return;
    // Rows are collected here and handed to the tree only after the whole scan succeeds; until
    // then the tree does not own them, so a failure deletes them with qDeleteAll.
    QList<QTreeWidgetItem*> rows;
    const auto text = [](const engine::RecordView& r, int field) {
        const std::string_view t = r.text(field);
        return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    };
    const common::Status read = db->scan(
        {f::姓名, f::性别, f::手机号, f::工号, f::身份证号, f::特长}, [&](int, const engine::RecordView& r) {
            auto* row = new QTreeWidgetItem;
            row->setText(0, text(r, f::姓名));
            // Integer 1 shows 女 and any other value 男, mirroring the combo index that
            // add_physician stores.
            row->setText(1, r.integer(f::性别) == 1 ? QStringLiteral("女") : QStringLiteral("男"));
            row->setText(2, text(r, f::手机号));
            row->setText(3, text(r, f::工号));
            row->setText(4, text(r, f::身份证号));
            row->setText(5, text(r, f::特长));
            rows.append(row);
            return false;
        });
    if (!read) {
        qDeleteAll(rows);
        return report_unreadable(read.failure(), this);
    }
    列表框_医师信息->addTopLevelItems(rows);
}

void PhysicianWindow::add_physician() {
    // Only 姓名, 手机号 and 工号 are required; the focus goes to 姓名 even when a different box is empty.
    if (编辑框_姓名->text().isEmpty() || 编辑框_手机号->text().isEmpty() || 编辑框_工号->text().isEmpty()) {
        services::current().message_box(QStringLiteral("医师姓名、手机号、工号不可为空。"), kTitleError, services::MsgIcon::Error,
                                   services::MsgButtons::Ok, this);
        编辑框_姓名->setFocus();
        return;
    }
    engine::Database* db = physician_database();
    // Compared byte for byte with the stored text, so "1" and "01" are different numbers.
    const std::string staff_number = 编辑框_工号->text().toStdString();
    if (db) {
        // Moves to the first record so that find searches from the start.
        db->go_to_first();
        const common::Result<bool> taken =
            db->find([&](const engine::RecordView& r) { return r.text(records::physician::工号) == staff_number; });
        // Whether the 工号 is taken is unknown: nothing is added.
        if (!taken.ok()) return report_unreadable(taken.failure(), this);
        if (*taken) {
            services::current().message_box(QStringLiteral("您输入的工号已经存在，请重新输入。"), kTitleError,
                                       services::MsgIcon::Error, services::MsgButtons::Ok, this);
            编辑框_工号->setFocus();
            return;
        }
    }
    // The order must follow the physician record fields: 姓名, 性别 as an int32 index, 手机号, 工号, 身份证号,
    // 特长 as plain text.
    const std::vector<engine::Value> values = {
        编辑框_姓名->text().toStdString(),    static_cast<int32_t>(组合框_性别->currentIndex()),
        编辑框_手机号->text().toStdString(),  staff_number,
        编辑框_身份证号->text().toStdString(), 编辑框_特长->toPlainText().toStdString()};
    // A null database becomes a failed Status, so both cases take the same error path.
    const common::Status added = db ? db->add_record(values) : common::Status(common::Failure{});
    if (!added) {
        records::show_error(records::with_cause("添加医师数据失败。", added.failure()), this);
        return;
    }
    services::current().message_box(QStringLiteral("医师添加成功！"), kTitleCongratulations, services::MsgIcon::Information,
                               services::MsgButtons::Ok, this);
    // The keyboard goes to 姓名 before the boxes are emptied: a screen reader
    // told of the emptying of a box that has the focus before it hears of
    // that focus takes the box for the focus silently and then says nothing.
    编辑框_姓名->setFocus();
    编辑框_姓名->clear();
    编辑框_手机号->clear();
    // The count is read again after the add: three records now propose "04"; if it cannot be read
    // the 工号 box is left empty.
    const common::Result<int> count = db->record_count();
    编辑框_工号->setText(count ? proposed_staff_number(*count) : QString());
    编辑框_身份证号->clear();
    编辑框_特长->clear();
    组合框_性别->setCurrentIndex(0);
    reload_physician_list();
}

void PhysicianWindow::delete_selected_physician() {
    const QList<QTreeWidgetItem*> selected = 列表框_医师信息->selectedItems();
    if (selected.isEmpty()) {
        services::current().message_box(QStringLiteral("请选择您要删除的医师。"), kTitleError, services::MsgIcon::Error,
                                   services::MsgButtons::Ok, this);
        列表框_医师信息->setFocus();
        return;
    }
    // The key is the 工号 text of column 3, turned back into UTF-8; delete_where removes every
    // record with that 工号, so duplicates go together.
    const std::string staff_number = selected.first()->text(3).toStdString();
    engine::Database* db = physician_database();
    common::Status deleted =
        db ? db->delete_where([&](const engine::RecordView& r) { return r.text(records::physician::工号) == staff_number; })
           : common::Status(common::Failure{});
    // Purges only after a successful delete, and the list is reloaded only when both succeed.
    if (deleted) deleted = db->purge();
    if (deleted) {
        reload_physician_list();
        services::current().message_box(QStringLiteral("删除成功！"), kTitleCongratulations, services::MsgIcon::Information,
                                   services::MsgButtons::Ok, this);
    } else {
        records::show_error(records::with_cause("删除失败！", deleted.failure()), this);
    }
}

void PhysicianWindow::copy_physician_info() {
    const QList<QTreeWidgetItem*> selected = 列表框_医师信息->selectedItems();
    if (selected.isEmpty()) {
        services::current().message_box(QStringLiteral("请在列表中选择您要复制的医师。"), kTitleError, services::MsgIcon::Error,
                                   services::MsgButtons::Ok, this);
        列表框_医师信息->setFocus();
        return;
    }
    // Copies the displayed cells, so 性别 goes out as 男 or 女 text, not as the stored index.
    const QTreeWidgetItem* row = selected.first();
    services::current().set_clipboard_text(
        physician_info_text(row->text(0), row->text(1), row->text(2), row->text(3), row->text(4), row->text(5)));
}

void PhysicianWindow::close_physician_window() { close_now(); }

// Runs through may_close: true lets the window close, false keeps it open.
bool PhysicianWindow::confirm_physician_window_close() {
    const common::Result<int> count = physician_count();
    // Whether a physician is on file is unknown: said so, and the window stays.
    if (!count) {
        report_unreadable(count.failure(), this);
        return false;
    }
    // At least one physician on file: closes without asking.
    if (*count > 0) return true;
    const services::MsgAnswer answer = services::current().message_box(
        QStringLiteral("系统检查到您上未添加医师，您必须添加1位医师以上才可正常使用本系统。是否继续添加？"),
        QStringLiteral("提示"), services::MsgIcon::Information, services::MsgButtons::YesNo, this);
    // On Yes the window stays open with the focus in 姓名; on No the program ends at once.
    if (answer == services::MsgAnswer::No) services::current().end_at_once();
    编辑框_姓名->setFocus();
    return false;
}

bool open_physician_management_window() {
    {
        // The inner scope destroys the window before the count is read, so the result reflects the
        // data after it has gone.
        auto window = std::make_unique<PhysicianWindow>();
        services::current().run_modal(window.get());
    }
    const common::Result<int> count = physician_count();
    // An unreadable count also returns false.
    return count && *count > 0;
}

void install_physician_and_settings_windows() {
    // The hook discards the bool that open_physician_management_window returns.
    frame::set_hook(frame::hook::kPhysicians, [] { open_physician_management_window(); });
    frame::set_hook(frame::hook::kClinicInfo, [] { open_clinic_info_window(); });
    frame::set_hook(frame::hook::kPrintContent, [] { open_print_settings_window(); });
}

}  // namespace shell
