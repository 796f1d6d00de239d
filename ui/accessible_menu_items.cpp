#include "ui/accessible_menu_items.h"

#include <QAccessible>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace ui {

namespace {

// The menu that shows the action; none for a title of a menu bar (which may
// also sit in the bar's own menu of the titles it has no room for).
QMenu* owning_menu(QAction* action) {
    QMenu* owner = nullptr;
    for (QObject* object : action->associatedObjects()) {
        if (qobject_cast<QMenuBar*>(object) != nullptr) return nullptr;
        if (auto* menu = qobject_cast<QMenu*>(object); menu && menu->actions().contains(action)) owner = menu;
    }
    return owner;
}

// An item that opens a submenu as Qt presents it (name without the mnemonic's
// ampersand, the focus on the menu's active item, the show-menu action, the
// submenu as its child), collapsed while the submenu is closed.
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuItemAccessible(QMenu* owner, QAction* action) : owner_(owner), action_(action) {}

    bool isValid() const override { return owner_ && action_; }
    QObject* object() const override { return action_; }
    QWindow* window() const override { return owner_ ? owner_->windowHandle() : nullptr; }

    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner_); }
    int childCount() const override { return action_ && action_->menu() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && childCount() == 1 ? QAccessible::queryAccessibleInterface(action_->menu()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && childCount() == 1 && child->object() == action_->menu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* submenu = child(0);
        return submenu && submenu->rect().contains(x, y) ? submenu : nullptr;
    }

    // A menu item still: Qt's menu finds its items' places by this role, and
    // Orca takes an item without a place in its menu for one that is gone.
    QAccessible::Role role() const override { return QAccessible::MenuItem; }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        if (!owner_->isVisible() || !action_->isVisible()) s.invisible = true;
        if (owner_->activeAction() == action_) s.focused = true;
        if (!action_->isEnabled()) s.disabled = true;
        if (action_->isChecked()) s.checked = true;
        if (action_->menu() != nullptr && !action_->menu()->isVisible()) {
            s.expandable = true;
            s.collapsed = true;
        }
        return s;
    }

    QString text(QAccessible::Text kind) const override {
        if (!isValid()) return {};
        if (kind == QAccessible::Name) {
            QString name = action_->text();
            name.remove(QRegularExpression(QStringLiteral("&(?!&)")));
            return name.replace(QLatin1String("&&"), QLatin1String("&"));
        }
        if (kind == QAccessible::Accelerator) {
            if (!action_->shortcut().isEmpty()) return action_->shortcut().toString(QKeySequence::NativeText);
            return QKeySequence::mnemonic(action_->text()).toString(QKeySequence::NativeText);
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) return {};
        const QRect local = owner_->actionGeometry(action_);
        return local.translated(owner_->mapToGlobal(QPoint(0, 0)));
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override {
        if (!isValid()) return {};
        return {action_->menu() != nullptr ? showMenuAction() : pressAction()};
    }
    void doAction(const QString& name) override {
        if (!isValid() || !action_->isEnabled()) return;
        if (name == pressAction()) {
            action_->trigger();
        } else if (name == showMenuAction() && action_->menu() != nullptr) {
            if (action_->menu()->isVisible())
                action_->menu()->hide();
            else
                owner_->setActiveAction(action_);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QMenu> owner_;
    QPointer<QAction> action_;
};

}  // namespace

QAccessibleInterface* accessible_menu_item(const QString& class_name, QObject* object) {
    if (class_name != QLatin1String("QAction")) return nullptr;
    auto* action = qobject_cast<QAction*>(object);
    if (action == nullptr || action->isSeparator() || action->menu() == nullptr) return nullptr;
    QMenu* owner = owning_menu(action);
    if (owner == nullptr) return nullptr;
    // Back from the submenu (Left, Esc) the item has the focus again, but Qt
    // tells no one, as it never stopped being its menu's active item: it is
    // told here, so that Orca says the item (collapsed) instead of nothing.
    QPointer<QAction> opener(action);
    QObject::connect(action->menu(), &QMenu::aboutToHide, owner, [owner, opener] {
        QTimer::singleShot(0, owner, [owner, opener] {
            if (!opener || !owner->isVisible() || owner->activeAction() != opener) return;
            QAccessibleEvent focus(owner, QAccessible::Focus);
            focus.setChild(static_cast<int>(owner->actions().indexOf(opener)));
            QAccessible::updateAccessibility(&focus);
        });
    });
    return new MenuItemAccessible(owner, action);
}

}  // namespace ui
