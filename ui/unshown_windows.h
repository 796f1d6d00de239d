#pragma once
// What a screen reader hears of a window that has never been shown: nothing.
//
// While a window is being built, Qt sends an accessibility event for every
// name, text, value and state its controls are given (a window of a dozen
// controls sends some thirty; the case view's text one of hundreds of
// thousands of characters). The screen reader cannot reach such a window
// yet: it learns of it when it is shown. Orca nevertheless takes each event
// in turn, asks the program about its source and only then reaches the
// window's activation, so the window was spoken up to half a second late.
// These events are dropped until the window exists on the screen (it has its
// platform window); every later one goes out as before. A window that was
// shown and is hidden again keeps getting its events, since the screen reader
// may remember what it read of it.
namespace ui {

// Installs the filter of the application's accessibility events; later calls
// do nothing. Other update handlers installed later chain to it.
void install_unshown_window_filter();

}  // namespace ui
