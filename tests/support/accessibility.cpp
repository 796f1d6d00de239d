#include "tests/support/accessibility.h"

#include <QAccessible>
#include <QWidget>

namespace testing_support {

QString accessible_name(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name) : QString();
}

QString accessible_label(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    if (!face) return {};
    for (const auto& [label, relation] : face->relations(QAccessible::Label))
        if (label) return label->text(QAccessible::Name);
    return {};
}

FocusableControls focusable_controls(QWidget* window, bool own_children_only) {
    FocusableControls result;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(window)) continue;
        if (widget->focusProxy()) continue;  // announced by the widget that takes its focus
        if (own_children_only && widget->parentWidget() != window) continue;
        ++result.focusable;
        if (accessible_name(widget).isEmpty())
            result.unnamed << widget->objectName() + QStringLiteral(" (") +
                                  QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(')');
    }
    return result;
}

}  // namespace testing_support
