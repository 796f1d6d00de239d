#pragma once
// What a screen reader is told of a window that appears and takes the
// activation: the window, not each of its controls, and not the window it
// came from as activated.
//
// - A window shown for the first time: Qt tells of every control that it now
//   shows, one event each before the window's own (the case view sends
//   fifteen). The controls are new to the screen reader, which asks them what
//   they are when it reads the window; Orca only takes each of these events
//   in turn and sets it aside, a few milliseconds each, before it reaches the
//   window's activation. Only the window's own is told. Controls shown later
//   in a window that was on the screen once are told as before (the screen
//   reader may remember them as hidden).
// - A window left for one of its dialogs: Qt tells that its activation
//   changed, and the AT-SPI bridge, asking whether it is active, hears yes (a
//   window counts as active while a window of its own has the focus) and
//   announces it activated, just before the dialog. Orca worked through that
//   activation as well. A window that does not have the focus is not told so;
//   the bridge still tells of every window that loses or gains the focus on
//   its own way (its window activation events).
namespace ui {

// Installs the handler of the application's accessibility events; later calls
// do nothing. Update handlers installed later chain to it.
void install_window_events();

}  // namespace ui
