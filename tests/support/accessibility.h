#pragma once
// What a screen reader is told about a window's controls.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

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

// What the screen reader announces a control by: a drop-down list by its
// label (its name is its value), any other control by its name.
QString announced_name(QWidget* control);

// True for a control of the window that a user acts on (button, edit box,
// list, drop-down list, spin box), visible and enabled, and not a part of
// another control.
bool is_actionable(QWidget* control, QWidget* window);

// Makes the window the active one (keyboard focus goes to it); false when it
// did not become active.
bool activate(QWidget* window);

// The controls that focus visits when Tab is pressed `presses` times in the
// active window, starting where the focus stands; on_visit sees each when it
// has just taken the focus.
QList<QWidget*> tab_walk(QWidget* window, int presses, const std::function<void(QWidget*)>& on_visit = {});

// True when the focus mark stands around the control: shown, in its window,
// kFocusMarkOutside pixels beyond each of its edges.
bool shows_focus_mark(QWidget* control);

// Everything a screen-reader and keyboard user would miss in the open window,
// one line each: the window's role (dialog or frame) and name; a focusable
// control without a name, a drop-down list without a label or with a nameless
// editor, an object of the accessible tree that takes the focus without a
// name (a part that passes its focus on included); an actionable control that Tab never reaches; a list whose row
// announced after the focus entered it is not selected; accelerators that
// clash; a control that takes the focus without the focus mark. Activates
// the window and moves its focus.
QStringList window_problems(QWidget* window);

}  // namespace testing_support
