/*
 * Checks a window the way a screen reader and a keyboard user meet it: small queries read names
 * and labels through Qt's accessibility interfaces, predicates sort widgets into focusable and
 * actionable controls, and window_problems strings them together into one list of findings. It
 * first inspects what needs no input: the window's role and name, nameless controls, and nameless
 * focusable nodes of the accessible tree. Only then does it activate the window, because the later
 * checks move real keyboard focus. Lists are focused before the Tab walk so that their first
 * focus-in is seen, and the walk's visit callback checks the focus mark on each newly focused
 * control.
 */
#include "tests/support/accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QWidget>

#include "ui/access_rules.h"

namespace testing_support {

QString accessible_name(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    // With no interface the result is empty, so callers count such an object as nameless.
    return face ? face->text(QAccessible::Name) : QString();
}

QString accessible_label(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    if (!face) return {};
    // Only the first non-null label relation counts; a control with several labels is reported by
    // the first one.
    for (const auto& [label, relation] : face->relations(QAccessible::Label))
        if (label) return label->text(QAccessible::Name);
    return {};
}

FocusableControls focusable_controls(QWidget* window, bool own_children_only) {
    FocusableControls result;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // isVisibleTo asks whether the widget would be visible once the window is, so hidden
        // children are skipped even before the window is shown.
        if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(window)) continue;
        if (widget->focusProxy()) continue;  // announced by the widget that takes its focus
        if (own_children_only && widget->parentWidget() != window) continue;
        ++result.focusable;
        // Unnamed controls are still counted in focusable, so focusable minus the size of unnamed
        // is the number of named ones.
        if (accessible_name(widget).isEmpty())
            result.unnamed << widget->objectName() + QStringLiteral(" (") +
                                  QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(')');
    }
    return result;
}

QString announced_name(QWidget* control) {
    if (qobject_cast<QComboBox*>(control)) return accessible_label(control);
    return accessible_name(control);
}

namespace {

QString describe(QWidget* widget) {
    QString name = widget->objectName();
    // Falls back to the accessible name so that a message still points at a widget with no
    // objectName; with both empty it reads " (ClassName)".
    if (name.isEmpty()) name = accessible_name(widget);
    return name + QStringLiteral(" (") + QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(')');
}

QString role_name(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Dialog: return QStringLiteral("dialog");
    case QAccessible::Window: return QStringLiteral("frame");
    case QAccessible::Client: return QStringLiteral("filler");
    // Any role other than these three is shown by its numeric enum value, as "role N".
    default: return QStringLiteral("role %1").arg(static_cast<int>(role));
    }
}

// A control whose focus belongs to the window (not to a part of another control).
bool is_focusable_control(QWidget* widget, QWidget* window) {
    // Unlike focusable_controls, this requires the widget's own top-level to be the window, so
    // controls of a separate pop-up window are left out; disabled controls still count here.
    return widget->window() == window && widget->isVisibleTo(window) && widget->focusPolicy() != Qt::NoFocus &&
           widget->focusProxy() == nullptr;
}

// Objects of the accessible tree, as the screen reader walks it, that say
// they take the focus but carry no name. Rows, cells, menu entries and the
// insides of a drop-down list (its pop-up list, its editor) are named by
// their content or checked with the list.
void nameless_in_tree(QAccessibleInterface* face, QStringList& problems) {
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface* child = face->child(i);
        // Invisible children are skipped before the recursion below, so nothing inside them is
        // walked either.
        if (child == nullptr || child->state().invisible) continue;
        switch (child->role()) {
        case QAccessible::ListItem:
        case QAccessible::Cell:
        case QAccessible::TreeItem:
        case QAccessible::Row:
        case QAccessible::ColumnHeader:
        case QAccessible::RowHeader:
        case QAccessible::MenuItem:
        case QAccessible::PopupMenu:
        // continue also skips the recursion, so the nodes below rows, cells, menus and drop-down
        // lists are never walked.
        case QAccessible::ComboBox: continue;
        default: break;
        }
        if (child->state().focusable && child->text(QAccessible::Name).trimmed().isEmpty()) {
            QObject* object = child->object();
            // A widget is described by describe(), any other object by its class name, and a node
            // without an object by its role number.
            problems << QStringLiteral("nameless in the accessible tree: ") +
                            (object ? (object->isWidgetType() ? describe(static_cast<QWidget*>(object))
                                                              : QString::fromLatin1(object->metaObject()->className()))
                                    : QStringLiteral("role %1").arg(static_cast<int>(child->role())));
        }
        // The child is checked before its own children, so findings appear parent first, depth
        // first.
        nameless_in_tree(child, problems);
    }
}

}  // namespace

bool is_actionable(QWidget* control, QWidget* window) {
    // Disabled controls are never actionable, so Tab is not required to reach them.
    if (control->window() != window || !control->isVisibleTo(window) || !control->isEnabled()) return false;
    if (control->focusProxy()) return false;
    // The walk stops below the window itself; any drop-down list, spin box or scroll area on the
    // way (a list view is a scroll area too) makes the control a part.
    for (QWidget* p = control->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QAbstractScrollArea*>(p))
            return false;  // a part: the header of a list, the editor of a drop-down list
    return qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control) ||
           qobject_cast<QTextEdit*>(control) || qobject_cast<QPlainTextEdit*>(control) ||
           qobject_cast<QAbstractItemView*>(control) || qobject_cast<QComboBox*>(control) ||
           qobject_cast<QAbstractSpinBox*>(control);
}

bool activate(QWidget* window) {
    window->raise();
    window->activateWindow();
    // Returns false when the window is not active by the time QTest's wait gives up.
    return QTest::qWaitForWindowActive(window);
}

QList<QWidget*> tab_walk(QWidget* window, int presses, const std::function<void(QWidget*)>& on_visit) {
    QList<QWidget*> visited;
    for (int i = 0; i < presses; ++i) {
        QWidget* focus = QApplication::focusWidget();
        // When focus is outside this window, the key goes to the window itself, so the first press
        // starts the walk there.
        QTest::keyClick(focus && focus->window() == window ? focus : window, Qt::Key_Tab);
        // Each widget is recorded and reported only on its first visit; later visits, as focus
        // cycles round, are ignored.
        if (QWidget* now = QApplication::focusWidget(); now && now->window() == window && !visited.contains(now)) {
            visited << now;
            if (on_visit) on_visit(now);
        }
    }
    return visited;
}

bool shows_focus_mark(QWidget* control) {
    QWidget* mark = ui::focus_mark();
    QWidget* window = control->window();
    if (mark == nullptr || !mark->isVisible() || mark->window() != window) return false;
    const int o = ui::kFocusMarkOutside;
    // Both rectangles are compared in window coordinates, whatever their parents. Example: a
    // control at (10,20) of size 100x30 with o = 2 needs the mark at exactly (8,18), size 104x34.
    const QRect around = QRect(control->mapTo(window, QPoint(0, 0)), control->size()).adjusted(-o, -o, o, o);
    return QRect(mark->mapTo(window, QPoint(0, 0)), mark->size()) == around;
}

QStringList window_problems(QWidget* window) {
    QStringList problems;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(window);
    // Without an interface nothing else is checked.
    if (face == nullptr) return {QStringLiteral("no accessible interface")};
    if (face->role() != QAccessible::Dialog && face->role() != QAccessible::Window)
        problems << QStringLiteral("the window is announced as a ") + role_name(face->role());
    if (face->text(QAccessible::Name).trimmed().isEmpty()) problems << QStringLiteral("the window has no name");

    const QList<QWidget*> all = window->findChildren<QWidget*>();
    QList<QWidget*> actionable;
    for (QWidget* widget : all) {
        // Actionable controls are collected here whatever their focus policy, so one that refuses
        // focus later shows up as never reached by Tab.
        if (is_actionable(widget, window)) actionable << widget;
        if (!is_focusable_control(widget, window)) continue;
        if (announced_name(widget).trimmed().isEmpty()) problems << QStringLiteral("no name: ") + describe(widget);
        // An editable drop-down list takes its focus through its line edit, which the screen
        // reader names on its own.
        if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit() &&
                                                           accessible_name(combo->lineEdit()).trimmed().isEmpty())
            problems << QStringLiteral("nameless editor in: ") + describe(widget);
    }
    nameless_in_tree(face, problems);

    // Activation failure ends the checks but keeps the findings made so far.
    if (!activate(window)) return problems << QStringLiteral("the window never became active");

    // Lists first, while focus enters them for the first time.
    for (QWidget* widget : actionable) {
        auto* list = qobject_cast<QAbstractItemView*>(widget);
        // A list without a model or without rows at its root has no row to announce.
        if (list == nullptr || list->model() == nullptr || list->model()->rowCount(list->rootIndex()) == 0) continue;
        // Focus is set only when it is elsewhere; a list that already holds the focus gets no new
        // focus-in.
        if (QApplication::focusWidget() != list) list->setFocus(Qt::TabFocusReason);
        // Lets the list react to its focus-in, for instance by making a row current, before its
        // focus child is read.
        QCoreApplication::processEvents();  // what the list does once the focus is in
        QAccessibleInterface* list_face = QAccessible::queryAccessibleInterface(list);
        QAccessibleInterface* row = list_face ? list_face->focusChild() : nullptr;
        if (row == nullptr)
            problems << QStringLiteral("no row announced when focus enters: ") + describe(list);
        else if (!row->state().selected)
            problems << QStringLiteral("the announced row \"") + row->text(QAccessible::Name) +
                            QStringLiteral("\" is not selected in: ") + describe(list);
    }

    // Twice the number of actionable controls plus 4 leaves room for extra stops; with 5
    // actionable controls that is 14 presses.
    const QList<QWidget*> visited = tab_walk(window, 2 * static_cast<int>(actionable.size()) + 4, [&](QWidget* now) {
        if (!shows_focus_mark(now)) problems << QStringLiteral("no focus mark on: ") + describe(now);
    });
    // Reachability is only membership in the walk's visited list, not the order of visits.
    for (QWidget* widget : actionable)
        if (!visited.contains(widget)) problems << QStringLiteral("Tab never reaches: ") + describe(widget);

    // Each clash reported by the ui rules becomes one finding.
    for (const QString& clash : ui::accelerator_clashes(window)) problems << QStringLiteral("shared key ") + clash;
    return problems;
}

}  // namespace testing_support
