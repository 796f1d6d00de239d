#pragma once
// What a screen reader is told about a window's controls.
#include <QString>
#include <QStringList>

class QObject;
class QWidget;

namespace testing_support {

// The name the accessibility interface announces for the object.
QString accessible_name(QObject* object);
// The name of the label that labels the object (a drop-down list is announced
// by its label and its value).
QString accessible_label(QObject* object);

struct FocusableControls {
    int focusable = 0;
    QStringList unnamed;  // "objectName (Class)" of each control without a name
};

// Walks the controls of a shown window that take the focus (visible, and not
// a part whose focus proxy speaks for it); with own_children_only, only the
// window's direct children.
FocusableControls focusable_controls(QWidget* window, bool own_children_only = false);

}  // namespace testing_support
