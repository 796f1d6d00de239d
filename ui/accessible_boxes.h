#pragma once
// What a screen reader reads from the one-line boxes and the drop-down lists.
//
// Qt 6.4's accessible one-line box reports its text attributes as empty runs
// (each starts and ends at the offset asked for). Orca walks those runs to
// split a line by language and so reads the box one character short:
// "光明诊所" as "光明诊", "01" as "0". Our box interface reports the whole
// text as one run.
//
// Qt 6.4's bridge offers no AT-SPI Selection interface, so Orca cannot find
// the selected item of a drop-down list, and for a drop-down list it reads
// its value from the list's text, never from its name: "性别： combo box"
// without "男". Our drop-down list interface carries its current text as a
// read-only text.
#include <QString>

class QAccessibleInterface;
class QObject;

namespace ui {

// The accessible-interface factory for QLineEdit (and every box derived from
// it, such as LineBox) and for QComboBox; null for every other class.
QAccessibleInterface* accessible_box(const QString& class_name, QObject* object);

}  // namespace ui
