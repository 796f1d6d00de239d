#pragma once
// What a screen reader reads of a report list (make_report_list in
// ui/item_views.h): a tree of rows of cells under column headers, as Qt's own
// interface for a tree view shows it, with one difference.
//
// Qt's interface marks every cell of a tree view "transient" on the
// accessibility bus: the screen reader's library is told to keep nothing of
// such an object and asks again for everything it needs. Reading the current
// row of the patient list, Orca asked the program some two thousand
// questions, a cell's name, role and interfaces hundreds of times over, each
// a round trip between the two programs. Here the cells are plain table cells
// (the same role on the bus), which the library keeps. Nothing of them can go
// stale: the rows of a report list are only ever replaced all at once, and
// then every cell's accessible object is made anew, under a new path. (While
// the list has the focus, the old cells stay on the bus, empty, a while
// longer: the screen reader asks the cell it comes from for its parent when
// it reads the new current row, and said nothing when that cell was gone.)
#include <QString>

class QAccessibleInterface;
class QObject;

namespace ui {

// The accessible-interface factory for the report lists; null for every other
// object.
QAccessibleInterface* accessible_report_list(const QString& class_name, QObject* object);

}  // namespace ui
