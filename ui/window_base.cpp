#include "ui/window_base.h"

#include "ui/access_rules.h"
#include "ui/hide_show.h"
#include "ui/item_views.h"
#include "ui/modal_loop.h"
#include "ui/screen_fit.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <vector>


namespace ui {

void install_font_substitutions() {
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"));
    QFont::insertSubstitution(QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC"));
}

bool is_plain_key(const QKeyEvent* event, int key) {
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) return false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    return event->key() == key;
}

namespace {

// One filter per widget holding all its key handlers.
class KeyHandlers : public QObject {
public:
    explicit KeyHandlers(QWidget* widget) : QObject(widget) {
        setObjectName(QStringLiteral("rt_key_handlers"));
        widget->installEventFilter(this);
    }
    std::vector<std::pair<int, std::function<void()>>> handlers;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            auto* key_event = static_cast<QKeyEvent*>(event);
            for (auto& [key, handler] : handlers) {
                if (!is_plain_key(key_event, key)) continue;
                // Claim the key before any shortcut can take it, run on the press.
                if (event->type() == QEvent::ShortcutOverride) {
                    event->accept();
                    return true;
                }
                auto run = handler;  // the handler may remove this filter's widget
                run();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void on_key(QWidget* widget, int key, std::function<void()> handler) {
    KeyHandlers* handlers = nullptr;
    for (QObject* child : widget->children())
        if (child->objectName() == QLatin1String("rt_key_handlers") && (handlers = dynamic_cast<KeyHandlers*>(child)))
            break;
    if (!handlers) handlers = new KeyHandlers(widget);
    handlers->handlers.emplace_back(key, std::move(handler));
}

void make_plain_button(QAbstractButton* button) {
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        push->setAutoDefault(false);
        push->setDefault(false);
    }
}

void enter_as_click(QAbstractButton* button) {
    make_plain_button(button);
    QPointer<QAbstractButton> guarded(button);
    on_key(button, Qt::Key_Return, [guarded] {
        if (guarded) guarded->click();
    });
}

QString caption_without_mnemonic(const QString& caption) {
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

void set_accessible_name_from_caption(QWidget* widget, const QString& caption) {
    widget->setAccessibleName(caption_without_mnemonic(caption));
}

namespace {

QString buddy_caption(QWidget* widget) {
    QWidget* parent = widget->parentWidget();
    if (!parent) return {};
    for (QLabel* label : parent->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label->buddy() == widget) return label->text();
    return {};
}

QString group_box_behind(QWidget* widget) {
    QWidget* parent = widget->parentWidget();
    if (!parent) return {};
    for (QGroupBox* box : parent->findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (box == widget || box->title().isEmpty()) continue;
        if (widget->geometry().contains(box->geometry())) return box->title();
    }
    return {};
}

// Where a widget stands in a layout: not there, there with the item before
// it found (before is null when that item is no free label), or there as the
// first of a nested row, so that the row's own place decides.
struct LayoutPlace {
    bool found = false;
    bool settled = false;
    QLabel* before = nullptr;
};

QLabel* free_label(QLayoutItem* item) {
    auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
    return label && label->buddy() == nullptr && !label->text().trimmed().isEmpty() ? label : nullptr;
}

LayoutPlace place_in(QLayout* layout, const QWidget* widget) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        LayoutPlace place;
        if (item->widget() == widget)
            place.found = true;
        else if (item->layout())
            place = place_in(item->layout(), widget);
        if (!place.found) continue;
        if (place.settled) return place;
        place.settled = true;
        if (auto* form = qobject_cast<QFormLayout*>(layout)) {
            int row = 0;
            QFormLayout::ItemRole role = QFormLayout::LabelRole;
            form->getItemPosition(i, &row, &role);
            if (role == QFormLayout::FieldRole) place.before = free_label(form->itemAt(row, QFormLayout::LabelRole));
        } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            if (column > 0)
                place.before = free_label(grid->itemAtPosition(row, column - 1));
            else
                place.settled = false;
        } else if (qobject_cast<QBoxLayout*>(layout) && i > 0) {
            place.before = free_label(layout->itemAt(i - 1));
        } else {
            place.settled = false;
        }
        return place;
    }
    return {};
}

// The caption standing just before a widget in its window's layout: the
// label of its form row, the cell left of it in a grid, the item before it in
// a box; for the first widget of a nested row, the one before that row. Qt's
// own dialogs (the file chooser's folder and file-type lists) lay out their
// lists so, without making the caption their buddy.
QLabel* label_before(const QWidget* widget) {
    QWidget* parent = widget->parentWidget();
    if (parent == nullptr || parent->layout() == nullptr) return nullptr;
    return place_in(parent->layout(), widget).before;
}

// A drop-down list is announced by the label that labels it (on this
// platform its name is its value). A list without a buddy label takes the
// caption standing before it in the layout, or else gets a hidden one
// carrying its accessible name; the editor of an editable list carries the
// same caption, as the editor is what the screen reader reads while typing.
void label_drop_down_list(QComboBox* combo) {
    QString caption = caption_without_mnemonic(buddy_caption(combo));
    if (caption.isEmpty() && combo->accessibleName().isEmpty()) {
        if (QLabel* label = label_before(combo)) {
            label->setBuddy(combo);
            caption = caption_without_mnemonic(label->text());
        }
    }
    if (caption.isEmpty()) {
        caption = combo->accessibleName();
        if (caption.isEmpty()) return;
        QString escaped = caption;
        escaped.replace(QLatin1Char('&'), QLatin1String("&&"));  // no mnemonic of its own
        auto* label = new QLabel(escaped, combo->parentWidget());
        label->setObjectName(QStringLiteral("rt_label_") + combo->objectName());
        label->setBuddy(combo);
        label->hide();
    }
    if (QLineEdit* editor = combo->lineEdit(); editor && editor->accessibleName().isEmpty())
        editor->setAccessibleName(caption);
}

}  // namespace

void name_controls_from_captions(QWidget* window) {
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->focusPolicy() == Qt::NoFocus || !widget->accessibleName().isEmpty()) continue;
        QString caption;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) caption = button->text();
        if (caption.isEmpty()) caption = buddy_caption(widget);
        if (caption.isEmpty()) caption = group_box_behind(widget);
        if (!caption.isEmpty()) set_accessible_name_from_caption(widget, caption);
    }
    label_drop_down_lists(window);
}

void label_drop_down_lists(QWidget* window) {
    for (QComboBox* combo : window->findChildren<QComboBox*>())
        if (combo->parentWidget() && combo->window() == window) label_drop_down_list(combo);
}

void fill_combo(QComboBox* combo, const QStringList& items, int selected) {
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(selected >= 0 && selected < combo->count() ? selected : -1);
}

// ---- ProgramWindows ----

ProgramWindows& ProgramWindows::instance() {
    static ProgramWindows windows;
    return windows;
}

void ProgramWindows::add(const QString& name, QWidget* window) {
    keep_window_order();  // which window lies above which, for hiding and showing all
    open_[name] = window;
}

bool ProgramWindows::contains(const QWidget* window) const {
    if (window == nullptr) return false;
    return std::any_of(open_.begin(), open_.end(), [window](const auto& entry) { return entry.second == window; });
}

QWidget* ProgramWindows::window(const QString& name) const {
    auto it = open_.find(name);
    return it == open_.end() ? nullptr : it->second.data();
}

void ProgramWindows::set_visible(const QString& name, bool visible) {
    // Remembered for open windows too: a window that opened hidden and was
    // shown again must not open hidden next time.
    opens_visible_[name] = visible;
    if (QWidget* w = window(name)) w->setVisible(visible);
}

bool ProgramWindows::opens_visible(const QString& name) const {
    auto it = opens_visible_.find(name);
    return it == opens_visible_.end() || it->second;
}

void ProgramWindows::reset() {
    open_.clear();
    opens_visible_.clear();
    all_hidden_ = false;
}

// ---- WindowBase ----

WindowBase::WindowBase(const QString& name, QWidget* parent) : QWidget(parent, Qt::Window) {
    install_access_rules();
    setObjectName(name);
    ProgramWindows::instance().add(name, this);
}

void WindowBase::close_now() {
    closing_by_code_ = true;
    close();
    closing_by_code_ = false;
}

void WindowBase::setVisible(bool visible) {
    if (visible && !first_show_done_) {
        first_show_done_ = true;
        // Limited to the screen, its controls within reach.
        fit_to_screen(this);
        // Hidden with all windows while it was not open: it opens hidden and
        // comes back with the next "show all".
        if (!ProgramWindows::instance().opens_visible(objectName())) return;
    }
    QWidget::setVisible(visible);
}

void WindowBase::closeEvent(QCloseEvent* event) {
    if (closing_by_code_ || may_close())
        event->accept();
    else
        event->ignore();
    setProperty(kCloseAcceptedProperty, event->isAccepted());
}

void WindowBase::showEvent(QShowEvent* event) {
    // Before the focus can enter any of its lists.
    keep_current_rows_selected(this);
    QWidget::showEvent(event);
}

void WindowBase::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();  // Esc never closes a window
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace ui
