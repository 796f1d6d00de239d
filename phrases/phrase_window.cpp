// 窗口_快捷短语设置: controls, start-up and the handlers of its buttons.
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>
#include <iterator>
#include <optional>
#include <string_view>

#include "common/single_instance.h"
#include "records/records.h"
#include "phrases/phrase_manager.h"
#include "ui/controls.h"
#include "ui/hide_show.h"
#include "engine/record_db.h"
#include "services/services.h"

namespace phrases {

namespace {

constexpr int kDesignWidth = 1100, kDesignHeight = 760;
// The item data roles of each list row: its record number, and the record's
// id, 部位 and 短语 as stored when the row was filled.
constexpr int kRecordNumberRole = Qt::UserRole + 1;
constexpr int kIdRole = Qt::UserRole + 2;
constexpr int kBodyPartRole = Qt::UserRole + 3;
constexpr int kPhraseRole = Qt::UserRole + 4;

engine::Database* current_database() { return engine::databases().current(); }

void show_message(const QString& text, const QString& title, services::MsgIcon icon, QWidget* parent) {
    services::current().message_box(text, title, icon, services::MsgButtons::Ok, parent);
}

// A phrase file that cannot be read (another program holds it) is a failure,
// never an empty kind.
void report_unreadable(QWidget* parent) {
    show_message(QString::fromUtf8(kPhraseFileBusyMessage), QStringLiteral("错误"), services::MsgIcon::Error, parent);
}

// A write that failed: the busy message when another program holds the file,
// else the message with its cause.
void report_failed_write(const char* message, const common::Failure& failure, QWidget* parent) {
    if (failure.fault == common::Fault::Busy) return report_unreadable(parent);
    records::show_error(records::with_cause(message, failure), parent);
}

// "警告" and "询问": OK goes on, Cancel (or closing the box) stops.
bool ask(const QString& text, const QString& title, QWidget* parent) {
    return services::current().message_box(text, title, services::MsgIcon::Question, services::MsgButtons::OkCancel, parent) ==
           services::MsgAnswer::Ok;
}

}  // namespace

PhraseManagerWindow::PhraseManagerWindow(QWidget* parent) : ui::WindowBase(QStringLiteral("窗口_快捷短语设置"), parent) {
    setWindowTitle(QStringLiteral("快捷短语设置"));
    // Closing by the title-bar close box destroys the window, and that starts
    // the main program again. The button 关闭 ends the program without it.
    setAttribute(Qt::WA_DeleteOnClose);
    connect(this, &QObject::destroyed, [] { reopen_main_program(); });
    build_controls();
    run_single_instance_guard = [this] { guard_single_instance(); };
    run_open_phrase_databases = [] { open_phrase_databases(); };
    resize(kDesignWidth, kDesignHeight);
}

void PhraseManagerWindow::build_controls() {
    透明标签1 = ui::make_label(this, "透明标签1", QStringLiteral("添加快捷短语："), 16, 12, 240, 36);

    // The group boxes lie wholly behind their lists: made first.
    分组框1 = ui::make_group_box(this, "分组框1", QStringLiteral("短语实用于"), 172, 64, 96, 32);
    分组框2 = ui::make_group_box(this, "分组框2", QStringLiteral("部位"), 676, 64, 64, 32);

    透明标签2 = ui::make_label(this, "透明标签2", QStringLiteral("短语适用："), 16, 60, 144, 40);
    组合框_短语实用 = ui::make_list(this, "组合框_短语实用", 160, 60, 400, 40);
    ui::fill_combo(组合框_短语实用, phrase_kind_captions(), 0);
    透明标签2->setBuddy(组合框_短语实用);
    组合框_短语实用->setAccessibleDescription(分组框1->title());

    透明标签3 = ui::make_label(this, "透明标签3", QStringLiteral("部位："), 584, 60, 80, 40);
    组合框_部位 = ui::make_list(this, "组合框_部位", 664, 60, 200, 40);
    ui::fill_combo(组合框_部位, body_part_captions(), 0);
    透明标签3->setBuddy(组合框_部位);
    组合框_部位->setAccessibleDescription(分组框2->title());

    透明标签4 = ui::make_label(this, "透明标签4", QStringLiteral("短语："), 16, 116, 144, 40);
    编辑框_短语 = ui::named(new QTextEdit(this), "编辑框_短语");
    编辑框_短语->setGeometry(160, 116, 924, 168);
    编辑框_短语->setAcceptRichText(false);  // a phrase is stored as plain text
    编辑框_短语->setTabChangesFocus(true);
    透明标签4->setBuddy(编辑框_短语);

    按钮_添加 = ui::make_button(this, "按钮_添加", QStringLiteral("添加"), 160, 300, 144, 52);
    按钮_删除 = ui::make_button(this, "按钮_删除", QStringLiteral("删除"), 328, 300, 144, 52);
    按钮_清空 = ui::make_button(this, "按钮_清空", QStringLiteral("清空"), 496, 300, 144, 52);
    按钮_关闭 = ui::make_button(this, "按钮_关闭", QStringLiteral("关闭"), 940, 300, 144, 52);

    列表框_短语 = ui::named(new QTreeWidget(this), "列表框_短语");
    列表框_短语->setGeometry(16, 368, 1068, 376);
    列表框_短语->setColumnCount(3);
    列表框_短语->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("部位"), QStringLiteral("短语")});
    const int widths[] = {100, 200, 1024};
    for (int c = 0; c < 3; ++c) 列表框_短语->setColumnWidth(c, widths[c]);
    列表框_短语->header()->setStretchLastSection(false);
    列表框_短语->header()->setSectionsMovable(false);
    列表框_短语->setSortingEnabled(false);
    列表框_短语->setRootIsDecorated(false);
    列表框_短语->setItemsExpandable(false);
    列表框_短语->setAllColumnsShowFocus(true);
    列表框_短语->setSelectionMode(QAbstractItemView::SingleSelection);
    列表框_短语->setSelectionBehavior(QAbstractItemView::SelectRows);
    列表框_短语->setEditTriggers(QAbstractItemView::NoEditTriggers);
    列表框_短语->setAccessibleName(QStringLiteral("快捷短语"));

    // Tab order follows the visual order.
    QWidget* order[] = {组合框_短语实用, 组合框_部位, 编辑框_短语, 按钮_添加,
                        按钮_删除,       按钮_清空,   按钮_关闭,   列表框_短语};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

    connect(组合框_短语实用, &QComboBox::currentIndexChanged, this, [this] { select_phrase_kind(); });
    connect(按钮_添加, &QPushButton::clicked, this, [this] { add_phrase(); });
    connect(按钮_删除, &QPushButton::clicked, this, [this] { delete_selected_phrase(); });
    connect(按钮_清空, &QPushButton::clicked, this, [this] { clear_phrase_kind(); });
    connect(按钮_关闭, &QPushButton::clicked, this, [this] { end_phrase_manager(); });

    ui::name_controls_from_captions(this);
}

// ---- start-up ----

void PhraseManagerWindow::start_up_phrase_window() {
    run_single_instance_guard();  // a second copy ends here
    context().phrase_folder = context().program_folder + "/快捷短语/";
    set_phrase_box_default_format();
    run_open_phrase_databases();
    if (!engine::databases().set_current(records::phrase_alias(1))) {
        show_message(QStringLiteral("治当前数据库4失败"), QStringLiteral("错误"), services::MsgIcon::Error, this);
        services::current().end_at_once();
    }
    refresh_phrase_list();
}

void PhraseManagerWindow::guard_single_instance() {
    std::string name = kGuardName;
    common::GuardOptions options;
    options.activate_running_copy = true;
    options.end_program = [] { services::current().end_at_once(); };
    if (!common::single_instance_guard(name, std::move(options))) return;
    QPointer<PhraseManagerWindow> window(this);
    common::set_activation_handler([window] {
        if (window) window->activate_for_second_copy();
    });
}

void PhraseManagerWindow::activate_for_second_copy() {
    if (!isVisible()) show();
    // Restored when minimised; an open message box stays on top with the keyboard.
    ui::bring_program_to_front(this);
}

void PhraseManagerWindow::set_phrase_box_default_format() {
    // "宋体", 21 points, black: also the format of every text typed after the
    // box has been emptied.
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(21);
    编辑框_短语->setFont(font);
    编辑框_短语->document()->setDefaultFont(font);
    QPalette palette = 编辑框_短语->palette();
    palette.setColor(QPalette::Text, Qt::black);
    编辑框_短语->setPalette(palette);
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(Qt::black);
    编辑框_短语->setCurrentCharFormat(format);
}

// ---- the list ----

void PhraseManagerWindow::refresh_phrase_list() {
    列表框_短语->clear();
    engine::Database* db = current_database();
    if (db == nullptr) return;
    // A file another program holds locked is not an empty kind: say so
    // rather than show an empty list.
    QList<QTreeWidgetItem*> rows;
    const common::Status read = db->scan({records::phrase::id, records::phrase::部位, records::phrase::短语},
                                         [&rows](int number, const engine::RecordView& record) {
        auto* row = new QTreeWidgetItem;
        const int32_t id = record.integer(records::phrase::id);
        const int32_t body_part = record.integer(records::phrase::部位);
        const std::string phrase(record.text(records::phrase::短语));
        row->setText(0, QString::number(id));
        row->setText(1, body_part_text(body_part));
        row->setText(2, QString::fromStdString(phrase));
        // The rows are the records in record order; the row knows its record
        // even where a stored id is out of step with it, and what it held.
        row->setData(0, kRecordNumberRole, number);
        row->setData(0, kIdRole, id);
        row->setData(0, kBodyPartRole, body_part);
        row->setData(0, kPhraseRole, QByteArray::fromStdString(phrase));
        rows.append(row);
        return false;
    });
    if (!read) {
        qDeleteAll(rows);
        report_unreadable(this);
        return;
    }
    列表框_短语->addTopLevelItems(rows);
}

void PhraseManagerWindow::renumber_phrase_ids() {
    engine::Database* db = current_database();
    if (db == nullptr) return;
    // One transaction for the whole list: a long list is renumbered at once,
    // and another copy of the manager sees the ids all old or all new.
    // Its results are not tested: a failure has been logged, and the next
    // listing shows the ids as they are.
    (void)engine::Database::in_one_transaction({db}, [db]() -> common::Status {
        const common::Result<int> count = db->record_count();
        if (!count) return count.failure();
        for (int number = 1; number <= *count; ++number) {
            db->go_to(number);
            const common::Result<int32_t> id = db->read_integer(records::phrase::id);
            if (!id) return id.failure();
            if (*id != number)
                if (common::Status written = db->write(records::phrase::id, number); !written) return written;
        }
        return {};
    });
}

void PhraseManagerWindow::select_phrase_kind() {
    engine::databases().set_current(alias_for_kind_index(组合框_短语实用->currentIndex()));
    refresh_phrase_list();
}

// ---- the buttons ----

void PhraseManagerWindow::add_phrase() {
    const int body_part = 组合框_部位->currentIndex();
    const std::string phrase = 编辑框_短语->toPlainText().toStdString();
    engine::Database* db = current_database();
    const common::Status added =
        db != nullptr ? db->add_record({int32_t{0}, int32_t{body_part}, phrase}) : common::Status(common::Failure{});
    // Nothing is added then; the phrase stays in its box, to try again.
    if (!added) return report_failed_write("添加数据失败！", added.failure(), this);
    renumber_phrase_ids();
    refresh_phrase_list();
    show_message(QStringLiteral("添加成功！"), QStringLiteral("恭喜"), services::MsgIcon::Information, this);
    编辑框_短语->clear();
    set_phrase_box_default_format();
    编辑框_短语->setFocus();
}

void PhraseManagerWindow::delete_selected_phrase() {
    engine::Database* db = current_database();
    const common::Result<int> count = db != nullptr ? db->record_count() : common::Result<int>(0);
    if (!count) {
        report_unreadable(this);
        return;
    }
    if (*count == 0) {
        show_message(QStringLiteral("该数据库为空，无法删除。"), QStringLiteral("错误"), services::MsgIcon::Error, this);
        return;
    }
    const QList<QTreeWidgetItem*> selected = 列表框_短语->selectedItems();
    if (selected.isEmpty()) {
        show_message(QStringLiteral("请选中您要删除的短语。"), QStringLiteral("错误"), services::MsgIcon::Error, this);
        列表框_短语->setFocus();
        return;
    }
    if (!ask(QStringLiteral("您确定要删除本条数据吗？"), QStringLiteral("询问"), this)) return;

    // The record the selected row shows goes, and only while the file still
    // holds it: another program may have changed the file since the list was
    // filled. The test and the marking are one transaction. Two records equal
    // in id, 部位 and 短语 cannot be told apart; one of them goes.
    const QTreeWidgetItem* row = selected.first();
    const int32_t id = row->data(0, kIdRole).toInt();
    const int32_t body_part = row->data(0, kBodyPartRole).toInt();
    const QByteArray phrase = row->data(0, kPhraseRole).toByteArray();
    const std::string_view wanted(phrase.constData(), static_cast<std::size_t>(phrase.size()));
    bool found = false;
    common::Status deleted = db->delete_where([&](const engine::RecordView& record) {
        if (found) return false;
        found = record.integer(records::phrase::id) == id && record.integer(records::phrase::部位) == body_part &&
                record.text(records::phrase::短语) == wanted;
        return found;
    });
    if (deleted && !found) {
        show_message(QStringLiteral("所选短语已被其他程序更改或删除，列表已刷新，请重新选择。"), QStringLiteral("错误"),
                     services::MsgIcon::Error, this);
        refresh_phrase_list();
        列表框_短语->setFocus();
        return;
    }
    if (deleted) deleted = db->purge();
    if (!deleted) return report_failed_write("删除失败！", deleted.failure(), this);
    renumber_phrase_ids();
    refresh_phrase_list();
    show_message(QStringLiteral("删除成功！"), QStringLiteral("恭喜"), services::MsgIcon::Information, this);
    列表框_短语->setFocus();
}

void PhraseManagerWindow::clear_phrase_kind() {
    engine::Database* db = current_database();
    const common::Result<int> count = db != nullptr ? db->record_count() : common::Result<int>(0);
    if (!count) {
        report_unreadable(this);
        return;
    }
    if (*count == 0) {
        show_message(QStringLiteral("当前短语数据库为空。"), QStringLiteral("提示"), services::MsgIcon::Information, this);
        return;
    }
    if (!ask(QStringLiteral("确定要清空当前全部短语吗？"), QStringLiteral("警告"), this)) return;
    if (!ask(QStringLiteral("再次确认，您真的要清空当前全部的快捷短语吗？"), QStringLiteral("警告"), this)) return;
    if (const common::Status removed = db->remove_all(); !removed)
        return report_failed_write("清空数据库失败！", removed.failure(), this);
    show_message(QStringLiteral("清空数据库成功！"), QStringLiteral("恭喜"), services::MsgIcon::Information, this);
    refresh_phrase_list();
}

void PhraseManagerWindow::end_phrase_manager() { services::current().end_at_once(); }

}  // namespace phrases
