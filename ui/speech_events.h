#pragma once
// The accessibility events of the whole application, put in the order and
// completed with what a screen reader needs to speak each step (Orca 43 over
// Qt 6.4's AT-SPI bridge):
//
// - A box that takes the focus reports its caret (and selection) before its
//   focus: Orca then takes the box as the focus silently and says nothing of
//   the focus that follows, so the first Tab into an empty box was silent.
//   The caret and selection events of a control that has the focus but whose
//   focus event has not been passed on yet wait for that focus event and
//   follow it.
// - A list or tree that takes the focus speaks only "… tree": the bridge
//   offers Orca no selected child to read. After its focus, the view's current
//   row (the one Enter acts on, see item_views.h) takes the focus as well, so
//   that it is read whole; arrows in a list of one row then have a row to read.
// - A drop-down list whose value changes says nothing: Orca ignores the name
//   change of a drop-down list and finds no selected item. While it has the
//   focus and is closed, its current item becomes the current and selected
//   item of its pop-up list and takes the focus, so the new value is spoken.
namespace ui {

// Installs the handler of the application's accessibility events; later calls
// do nothing.
void install_speech_events();

}  // namespace ui
