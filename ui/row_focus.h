#pragma once
// A report list (make_report_list in ui/item_views.h) that takes the focus
// tells the screen reader so once, by its current row.
//
// Entering a list, Qt tells of the focus three times: its current cell while
// the list takes the focus, then the list itself, and the screen-reader rules
// add the current row once more (ui/speech_events.h) so that the row is read;
// each comes with the loss of the focus before it. Orca works through every
// one of these ten events before it reads the row, a tenth of a second. Here
// the list's own focus event is the focus of its current row, and a focus
// event for the row that was told last is not told again (until the focus
// leaves a control); the screen reader hears the row as before.
namespace ui {

// Installs the handler of the application's focus events; later calls do
// nothing. Update handlers installed later chain to it.
void install_row_focus();

}  // namespace ui
