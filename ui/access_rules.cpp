#include "ui/access_rules.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QFocusFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QShortcut>
#include <QStyleOption>
#include <algorithm>
#include <set>

#include "ui/screen_reader.h"
#include "ui/report_list_access.h"
#include "ui/row_focus.h"
#include "ui/unshown_windows.h"
#include "ui/window_events.h"
#include "ui/window_base.h"

namespace ui {

namespace {

constexpr char kWindowNamePrefix[] = "窗口_";

// ---- windows for the screen reader ----

// A program window: a dialog while it is modal, otherwise a frame; named by
// window_accessible_name. (A plain QWidget window would be a nameless "filler".)
class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    QAccessible::Role role() const override {
        return widget()->windowModality() == Qt::NonModal ? QAccessible::Window : QAccessible::Dialog;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return window_accessible_name(widget());
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* program_window_interface(const QString& class_name, QObject* object) {
    // Program windows are plain QWidget windows (no meta-object of their own):
    // they reach the QWidget level of the factories' walk.
    if (class_name != QLatin1String("QWidget")) return nullptr;
    auto* window = dynamic_cast<WindowBase*>(object);
    if (window == nullptr || !window->isWindow()) return nullptr;
    return new WindowAccessible(window);
}

// ---- the focus mark ----

// Places the mark kFocusMarkOutside pixels around the control, above its
// siblings, and lets only the band of kFocusMarkWidth pixels show.
class FocusMarkStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin) return kFocusMarkOutside;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_FocusFrame_AboveWidget) return 1;
        if (hint == SH_FocusFrame_Mask) {
            auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(data);
            if (mask == nullptr || option == nullptr) return 0;
            const QRect outer = option->rect;
            mask->region = QRegion(outer).subtracted(
                QRegion(outer.adjusted(kFocusMarkWidth, kFocusMarkWidth, -kFocusMarkWidth, -kFocusMarkWidth)));
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

class FocusMark : public QFocusFrame {
public:
    FocusMark(QWidget* parent, QStyle* style) : QFocusFrame(parent) {
        setObjectName(QStringLiteral("rt_focus_mark"));
        setStyle(style);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (widget() == nullptr) return;
        QPainter painter(this);
        painter.fillRect(rect(), kFocusMarkColour);
    }
};

// The controls that carry the mark: every control of a window, not the menus
// (they show their own highlight) and not the lists that pop up from a
// drop-down list.
bool carries_focus_mark(const QWidget* widget) {
    if (widget == nullptr || widget->isWindow()) return false;
    if (qobject_cast<const QMenuBar*>(widget) || qobject_cast<const QMenu*>(widget)) return false;
    const QWidget* window = widget->window();
    return window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip;
}

// ---- accelerators ----

QString describe(const QString& text) { return text.isEmpty() ? QStringLiteral("(无名称)") : text; }

void add(std::vector<Accelerator>& out, const QKeySequence& key, AcceleratorKind kind, QObject* owner,
         const QString& text) {
    if (!key.isEmpty()) out.push_back({key, kind, owner, text});
}

QMenuBar* menu_bar_of(QAction* title) {
    for (QObject* object : title->associatedObjects())
        if (auto* bar = qobject_cast<QMenuBar*>(object)) return bar;
    return nullptr;
}

void focus_first_control_in(QWidget* box) {
    for (QWidget* w = box->nextInFocusChain(); w != box && box->isAncestorOf(w); w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
            w->setFocus(Qt::ShortcutFocusReason);
            return;
        }
    }
}

// Does what the unique accelerator of this owner does.
void act(const Accelerator& accelerator) {
    switch (accelerator.kind) {
    case AcceleratorKind::button:
        if (auto* button = qobject_cast<QAbstractButton*>(accelerator.owner)) button->animateClick();
        break;
    case AcceleratorKind::label:
        if (auto* label = qobject_cast<QLabel*>(accelerator.owner); label && label->buddy()) {
            QWidget* buddy = label->buddy();
            if (buddy->focusPolicy() != Qt::NoFocus) buddy->setFocus(Qt::ShortcutFocusReason);
            if (auto* button = qobject_cast<QAbstractButton*>(buddy)) button->animateClick();
        }
        break;
    case AcceleratorKind::group_box:
        if (auto* box = qobject_cast<QGroupBox*>(accelerator.owner)) focus_first_control_in(box);
        break;
    case AcceleratorKind::action:
        if (auto* action = qobject_cast<QAction*>(accelerator.owner))
            action->trigger();
        else if (auto* shortcut = qobject_cast<QShortcut*>(accelerator.owner))
            emit shortcut->activated();
        break;
    case AcceleratorKind::menu_title:
        if (auto* title = qobject_cast<QAction*>(accelerator.owner))
            if (QMenuBar* bar = menu_bar_of(title)) bar->setActiveAction(title);
        break;
    }
}

QAction* first_title(QMenuBar* bar) {
    for (QAction* title : bar->actions())
        if (title->isVisible() && title->isEnabled() && !title->isSeparator()) return title;
    return nullptr;
}

QAction* first_item(QMenu* menu) {
    for (QAction* item : menu->actions())
        if (item->isVisible() && item->isEnabled() && !item->isSeparator()) return item;
    return nullptr;
}

QMenuBar* visible_menu_bar(QWidget* window) {
    for (QMenuBar* bar : window->findChildren<QMenuBar*>())
        if (bar->window() == window && bar->isVisible() && !bar->actions().isEmpty()) return bar;
    return nullptr;
}

// The application-wide part of the rules.
class AccessRules : public QObject {
public:
    explicit AccessRules(QApplication* application) : QObject(application) {
        setObjectName(QStringLiteral("rt_access_rules"));
        mark_style_ = new FocusMarkStyle;
        mark_style_->setParent(this);
        connect(application, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* now) { follow_focus(now); });
        application->installEventFilter(this);
    }

    QWidget* mark() const { return mark_.data(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
            // Windows made elsewhere (the report preview, Qt's dialogs) get
            // their drop-down lists labelled too.
            if (auto* window = qobject_cast<QWidget*>(watched);
                window && (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog))
                label_drop_down_lists(window);
            return false;
        case QEvent::Shortcut: return settle_shared_key(watched, static_cast<QShortcutEvent*>(event));
        case QEvent::KeyPress: return open_menu_bar_on_f10(watched, static_cast<QKeyEvent*>(event));
        default: return false;
        }
    }

private:
    // Qt hands a key that several owners claim to one of them after the other,
    // each press to the next ("ambiguous"): the first press of Alt+A only
    // focused the button, the next opened the menu. Here every press goes to
    // the one owner that the rule names.
    bool settle_shared_key(QObject* watched, QShortcutEvent* event) {
        if (!event->isAmbiguous()) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* window = widget ? widget->window() : QApplication::activeWindow();
        if (window == nullptr) return false;
        const std::vector<Accelerator> accelerators = window_accelerators(window);
        const Accelerator* winner = acting_accelerator(accelerators, event->key());
        if (winner == nullptr) return false;
        act(*winner);
        return true;
    }

    bool open_menu_bar_on_f10(QObject* watched, QKeyEvent* event) {
        if (event->key() != Qt::Key_F10 || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // The key travels up from the focus widget; it is taken once, there.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr) return false;
        QWidget* focus = QApplication::focusWidget();
        if (focus ? widget != focus : !widget->isWindow()) return false;
        QMenuBar* bar = visible_menu_bar(widget->window());
        QAction* title = bar != nullptr ? first_title(bar) : nullptr;
        if (title == nullptr) return false;
        // The bar takes the keyboard as for the title's Alt+letter, the only
        // way Qt offers: it keeps the control that had the keyboard for Esc,
        // opens the menu with its first item and holds the focus itself, so
        // that Left and Right move from menu to menu without the focus passing
        // through that control (the screen reader would read it instead of the
        // menu). The letter is pressed only where it opens this title.
        const QKeySequence key = QKeySequence::mnemonic(title->text());
        const std::vector<Accelerator> accelerators = window_accelerators(widget->window());
        const Accelerator* winner = acting_accelerator(accelerators, key);
        if (winner != nullptr && winner->owner == title) {
            const QKeyCombination letter = key[0];
            QKeyEvent press(QEvent::KeyPress, letter.key(), letter.keyboardModifiers(),
                            QString(QChar(letter.key())).toLower());
            QCoreApplication::sendEvent(widget, &press);
            if (bar->hasFocus() && QApplication::activePopupWidget() == title->menu()) return true;
        }
        // A title without a letter of its own: its menu alone.
        bar->setActiveAction(title);
        if (QMenu* menu = title->menu(); menu != nullptr && menu->isVisible())
            if (QAction* item = first_item(menu)) menu->setActiveAction(item);
        return true;
    }

    void follow_focus(QWidget* now) {
        // A marked control that is gone without giving up the focus first
        // takes its mark along (the mark would still point at it).
        if (mark_ && mark_->widget() && !marked_) delete mark_.data();
        if (!carries_focus_mark(now)) {
            if (mark_) mark_->setWidget(nullptr);
            marked_ = nullptr;
            return;
        }
        if (!mark_) mark_ = new FocusMark(now->window(), mark_style_);
        mark_->setWidget(now);
        marked_ = now;
    }

    QStyle* mark_style_ = nullptr;
    QPointer<FocusMark> mark_;
    QPointer<QWidget> marked_;
};

// The rules of the running application (they go with it).
QPointer<AccessRules>& installed_rules() {
    static QPointer<AccessRules> rules;
    return rules;
}

}  // namespace

void install_access_rules() {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application == nullptr || installed_rules() != nullptr) return;
    // Qt's own dialogs speak the installed translation; a desktop's native
    // ones would speak whatever language the desktop was set to.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    static bool factory_installed = false;  // the factory outlives an application
    if (!factory_installed) {
        QAccessible::installFactory(program_window_interface);
        QAccessible::installFactory(accessible_report_list);
    }
    factory_installed = true;
    install_unshown_window_filter();
    install_row_focus();
    install_window_events();
    installed_rules() = new AccessRules(application);
    install_screen_reader_fixes();
}

QString window_accessible_name(const QWidget* window) {
    if (window == nullptr) return {};
    if (!window->accessibleName().isEmpty()) return window->accessibleName();
    QString title = window->windowTitle();
    title.remove(QLatin1String("[*]"));
    if (!title.isEmpty()) return title;
    const QString prefix = QString::fromUtf8(kWindowNamePrefix);
    const QString name = window->objectName();
    return name.startsWith(prefix) ? name.mid(prefix.size()) : name;
}

std::vector<Accelerator> window_accelerators(QWidget* window) {
    std::vector<Accelerator> out;
    if (window == nullptr) return out;
    std::set<QObject*> seen_actions;
    auto add_actions = [&](const QList<QAction*>& actions) {
        for (QAction* action : actions) {
            if (!action->isEnabled() || !seen_actions.insert(action).second) continue;
            for (const QKeySequence& key : action->shortcuts())
                add(out, key, AcceleratorKind::action, action, action->text());
        }
    };
    auto usable = [window](QWidget* w) { return w->window() == window && w->isVisibleTo(window) && w->isEnabled(); };

    add_actions(window->actions());
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (!usable(w)) continue;
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            add(out, button->shortcut(), AcceleratorKind::button, button, button->text());
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->buddy()) add(out, QKeySequence::mnemonic(label->text()), AcceleratorKind::label, label, label->text());
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            add(out, QKeySequence::mnemonic(box->title()), AcceleratorKind::group_box, box, box->title());
        } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            for (QAction* title : bar->actions()) {
                if (!title->isVisible() || !title->isEnabled()) continue;
                add(out, QKeySequence::mnemonic(title->text()), AcceleratorKind::menu_title, title, title->text());
                if (QMenu* menu = title->menu()) {
                    add_actions(menu->actions());
                    for (QMenu* sub : menu->findChildren<QMenu*>()) add_actions(sub->actions());
                }
            }
        }
        add_actions(w->actions());
    }
    for (QShortcut* shortcut : window->findChildren<QShortcut*>()) {
        auto* parent = qobject_cast<QWidget*>(shortcut->parent());
        if (!shortcut->isEnabled() || (parent && !usable(parent) && parent != window)) continue;
        add(out, shortcut->key(), AcceleratorKind::action, shortcut, shortcut->whatsThis());
    }
    return out;
}

const Accelerator* acting_accelerator(const std::vector<Accelerator>& accelerators, const QKeySequence& key) {
    const Accelerator* winner = nullptr;
    for (const Accelerator& accelerator : accelerators) {
        if (accelerator.key != key) continue;
        if (winner == nullptr || accelerator.kind < winner->kind) winner = &accelerator;
    }
    return winner;
}

QStringList accelerator_clashes(QWidget* window) {
    const std::vector<Accelerator> accelerators = window_accelerators(window);
    QStringList clashes;
    std::vector<QKeySequence> keys;
    for (const Accelerator& accelerator : accelerators)
        if (std::find(keys.begin(), keys.end(), accelerator.key) == keys.end()) keys.push_back(accelerator.key);
    for (const QKeySequence& key : keys) {
        const Accelerator* winner = acting_accelerator(accelerators, key);
        QStringList owners;
        bool clash = false;
        for (const Accelerator& accelerator : accelerators) {
            if (accelerator.key != key) continue;
            owners << describe(accelerator.text);
            // A second owner of the winning kind would never act; a loser
            // stays reachable only when it is a menu title (the menu bar).
            if (&accelerator != winner &&
                (accelerator.kind == winner->kind || accelerator.kind != AcceleratorKind::menu_title))
                clash = true;
        }
        if (clash) clashes << key.toString(QKeySequence::PortableText) + QStringLiteral(": ") + owners.join(QStringLiteral(", "));
    }
    return clashes;
}

QWidget* focus_mark() {
    AccessRules* rules = installed_rules();
    return rules ? rules->mark() : nullptr;
}

}  // namespace ui
