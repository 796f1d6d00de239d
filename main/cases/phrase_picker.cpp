/*
 * Lets a user pick stock phrases for a case-record text box and appends the result to that box.
 * attach_phrase_hooks makes a right press, or the Menu or Return key, in a box call
 * open_phrase_picker_for. That function passes the phrase kind to the picker through
 * frame::app().phrase_category and runs the picker modally. In the picker, choosing a body part
 * lists that part's phrases from the kind's database, and each left click or Return on a phrase
 * appends it to the picker's own box. On confirm, the box text goes into
 * frame::app().picked_phrase with "\r\n" line ends. open_phrase_picker_for then appends it to the
 * end of the hooked box and clears it.
 */
#include "main/cases/phrase_picker.h"

#include <QEvent>
#include <QHeaderView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "main/cases/case_common.h"
#include "records/records.h"
#include "main/frame/anchor_layout.h"
#include "main/frame/app_context.h"
#include "engine/record_db.h"
#include "services/services.h"

namespace cases {

namespace {

// The list of phrases: a left click (on a row or not) runs the handler once
// the view has updated its selection. A click below the rows leaves no row
// selected (and none current), so that it adds nothing.
class PhraseList : public QListWidget {
public:
    using QListWidget::QListWidget;
    // Called after the base class has handled the release, so the selection it reads is already up
    // to date.
    std::function<void()> on_left_click;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // A press outside every row clears the selection before the base handling, so the release
        // that follows finds nothing selected and add_selected_phrase adds nothing.
        if (event->button() == Qt::LeftButton && !indexAt(event->position().toPoint()).isValid())
            selectionModel()->clear();
        QListWidget::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QListWidget::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && on_left_click) {
            // Calls a copy, so the callable stays alive even if on_left_click is reassigned while
            // it runs.
            auto handler = on_left_click;
            handler();
        }
    }
};

// The right button pressed in a hooked box.
class RightButtonHook : public QObject {
public:
    // Parented to the box, so it is destroyed with it. The filter sits on the viewport because a
    // QTextEdit receives its mouse presses there.
    RightButtonHook(QTextEdit* box, std::function<void()> routine)
        : QObject(box), routine_(std::move(routine)) {
        box->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            auto routine = routine_;
            routine();
            // Consuming the press keeps the box from acting on the right button itself.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> routine_;
};

// Texts of the picker's box in the stored form: lines end in "\r\n".
QString stored_form(QString text) { return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n")); }
// Turns "\r\n" first and then any lone "\r" into "\n": "a\r\nb\rc" becomes "a\nb\nc". In the other
// order, "\r\n" would become "\n\n".
QString shown_form(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

}  // namespace

const QStringList& body_part_items() {
    static const QStringList items = {QStringLiteral("头面部"), QStringLiteral("颈肩部"), QStringLiteral("胸背部"),
                                      QStringLiteral("腰骶部"), QStringLiteral("腹部"),   QStringLiteral("上肢部"),
                                      QStringLiteral("下肢部")};
    return items;
}

QString phrase_picker_caption(int phrase_kind) {
    // Kind 8 has its own caption. A kind whose name comes back empty gets the bare caption.
    if (phrase_kind == 8) return QStringLiteral("快捷短语-备注，可添加完整病例模板");
    const std::string name = records::phrase_kind_name(phrase_kind);
    if (name.empty()) return QStringLiteral("快捷短语");
    return QStringLiteral("快捷短语-") + QString::fromStdString(name);
}

// ---- hooks ----

void attach_phrase_hooks(QTextEdit* box, int phrase_kind, PhraseKey key) {
    // Stops the usual context menu, so a right press only opens the picker.
    box->setContextMenuPolicy(Qt::PreventContextMenu);
    // The open routine lives as long as the hooks do, so it checks through a QPointer that the box
    // still exists.
    QPointer<QTextEdit> guarded(box);
    auto open = [guarded, phrase_kind] {
        if (guarded) open_phrase_picker_for(guarded, phrase_kind);
    };
    new RightButtonHook(box, open);
    ui::on_key(box, key == PhraseKey::Apps ? Qt::Key_Menu : Qt::Key_Return, open);
}

void open_phrase_picker_for(QTextEdit* box, int phrase_kind) {
    QPointer<QTextEdit> guarded(box);
    auto& app = frame::app();
    // Must be set before the picker is built, because its constructor reads the kind from here.
    app.phrase_category = phrase_kind;
    {
        // The picker is destroyed as this block ends, before any phrase is inserted into the box.
        std::unique_ptr<PhrasePickerWindow> picker(new PhrasePickerWindow(box ? box->window() : nullptr));
        services::current().run_modal(picker.get());
    }
    // The box may have been destroyed while the modal picker ran.
    if (guarded && !app.picked_phrase.empty()) {
        // Always at the end of the text, wherever the caret stood; the caret
        // follows the appended text.
        QTextCursor end(guarded->document());
        end.movePosition(QTextCursor::End);
        end.insertText(shown_form(QString::fromStdString(app.picked_phrase)));
        guarded->setTextCursor(end);
    }
    // Cleared in every case, so that a later picker closed without confirming inserts nothing
    // stale.
    app.picked_phrase.clear();
}

// ---- the picker ----

PhrasePickerWindow::PhrasePickerWindow(QWidget* parent) : ui::WindowBase(QStringLiteral("窗口_快捷短语"), parent) {
    setWindowTitle(QStringLiteral("快捷短语"));
    resize(829, 635);
    build_controls();
    init_phrase_picker();
}

void PhrasePickerWindow::build_controls() {
    编辑框_内容 = new QPlainTextEdit(this);
    编辑框_内容->setObjectName(QStringLiteral("编辑框_内容"));
    编辑框_内容->setGeometry(8, 8, 808, 120);
    编辑框_内容->setTabChangesFocus(true);
    QPalette palette = 编辑框_内容->palette();
    palette.setColor(QPalette::Base, QColor(198, 248, 255));
    编辑框_内容->setPalette(palette);
    编辑框_内容->setAccessibleName(QStringLiteral("内容"));

    树型框_部位 = new QTreeWidget(this);
    树型框_部位->setObjectName(QStringLiteral("树型框_部位"));
    树型框_部位->setGeometry(8, 136, 216, 328);
    树型框_部位->setHeaderHidden(true);
    树型框_部位->setColumnCount(1);
    树型框_部位->setRootIsDecorated(false);
    树型框_部位->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const QString& part : body_part_items()) 树型框_部位->addTopLevelItem(new QTreeWidgetItem(QStringList{part}));
    树型框_部位->setAccessibleName(QStringLiteral("部位"));

    auto* list = new PhraseList(this);
    列表框_短语 = list;
    列表框_短语->setObjectName(QStringLiteral("列表框_短语"));
    列表框_短语->setGeometry(240, 136, 568, 328);
    列表框_短语->setViewMode(QListView::ListMode);
    列表框_短语->setSelectionMode(QAbstractItemView::SingleSelection);
    列表框_短语->setAccessibleName(QStringLiteral("短语"));

    按钮_确定 = new QPushButton(QStringLiteral("确定添加"), this);
    按钮_确定->setObjectName(QStringLiteral("按钮_确定"));
    按钮_确定->setGeometry(320, 480, 432, 88);
    ui::make_plain_button(按钮_确定);
    ui::name_controls_from_captions(this);

    connect(树型框_部位, &QTreeWidget::itemSelectionChanged, this, [this] { list_phrases_of_body_part(); });
    ui::on_key(树型框_部位, Qt::Key_Return, [this] { 列表框_短语->setFocus(Qt::OtherFocusReason); });
    list->on_left_click = [this] { add_selected_phrase(); };
    ui::on_key(列表框_短语, Qt::Key_Return, [this] { add_selected_phrase(); });
    connect(按钮_确定, &QPushButton::clicked, this, [this] { confirm_picked_phrase(); });
    ui::on_key(按钮_确定, Qt::Key_Return, [this] { confirm_picked_phrase(); });
}

void PhrasePickerWindow::init_phrase_picker() {
    kind_ = frame::app().phrase_category;
    const std::string alias = records::phrase_alias(kind_);
    if (!alias.empty()) {
        engine::databases().set_current(alias);  // not tested: an unopened kind lists nothing
        setWindowTitle(phrase_picker_caption(kind_));
    }
    list_phrases_of_body_part();
    scale_window_for_dpi(this, 100);
}

void PhrasePickerWindow::list_phrases_of_body_part() {
    const QList<QTreeWidgetItem*> selected = 树型框_部位->selectedItems();
    const int part = selected.isEmpty() ? -1 : 树型框_部位->indexOfTopLevelItem(selected.first());
    // Only indices 0 to 6, the seven body parts, are listed. With no part selected, as right after
    // opening, the list is left as it was.
    if (part < 0 || part > 6) return;

    列表框_短语->clear();
    // The kind's own database, named: never another database that happens to be current.
    engine::Database* db = engine::databases().get(records::phrase_alias(kind_));
    if (!db) return;
    db->go_to_first();
    QStringList phrases;
    // Reads only the 部位 and 短语 fields. A record is kept when its 部位 equals the selected row index,
    // for example 2 for 胸背部.
    const common::Status read = db->scan({records::phrase::部位, records::phrase::短语},
                                         [part, &phrases](int, const engine::RecordView& r) {
                                             if (r.integer(records::phrase::部位) == part) {
                                                 const std::string_view phrase = r.text(records::phrase::短语);
                                                 // Converted with an explicit size, because a
                                                 // string_view need not end in a null character.
                                                 phrases << QString::fromUtf8(phrase.data(),
                                                                              static_cast<qsizetype>(phrase.size()));
                                             }
                                             return false;
                                         });
    // A phrase file that cannot be read lists nothing and says so.
    if (!read) return records::show_error(records::read_failure_message(read.failure()), this);
    列表框_短语->addItems(phrases);
}

void PhrasePickerWindow::add_selected_phrase() {
    const QList<QListWidgetItem*> selected = 列表框_短语->selectedItems();
    // Stored "\r\n" line ends become "\n", the same form the box holds.
    const QString phrase = selected.isEmpty() ? QString() : shown_form(selected.first()->text());
    // The sound says that a phrase was added: nothing selected, or an empty
    // phrase, adds nothing and plays nothing.
    if (phrase.isEmpty()) return;
    // The phrase is always appended at the end, wherever the user left the caret.
    QTextCursor end(编辑框_内容->document());
    end.movePosition(QTextCursor::End);
    end.insertText(phrase);
    编辑框_内容->setTextCursor(end);
    services::current().play_sound(added_sound_path());
}

void PhrasePickerWindow::confirm_picked_phrase() {
    // "\n" becomes "\r\n", so "a\nb" is stored as "a\r\nb". open_phrase_picker_for turns it back
    // with shown_form. An empty box stores an empty string, which inserts nothing.
    frame::app().picked_phrase = stored_form(编辑框_内容->toPlainText()).toStdString();
    close_now();
}

}  // namespace cases
