#pragma once
// A window never larger than the screen's available area, and every control
// in it within reach.
//
// The windows keep the sizes of their design where the screen has room for
// them. On a small screen, or with a large font (the windows grow with the
// screen's DPI), a window that would not fit is limited to the available area
// and placed inside it; its controls then lie in a scroll area that fills the
// window and scrolls to whichever control takes the keyboard, so that a
// low-vision user sees the control the screen reader announces.
class QMainWindow;
class QSize;
class QWidget;

namespace ui {

// The window and its frame (title bar included) go inside the available
// area, reckoned in the screen's own pixels so that a fractional scale (fonts
// at 150 per cent) rounds no pixel over its edge. The frame is the one the
// window manager is expected to give (that of another framed window of the
// program) and, once it has framed the window, the window's own: the fit is
// made again with it.
//
// For a window whose controls are placed by position (WindowBase): once,
// before it is first shown.
void fit_to_screen(QWidget* window);

// For a main window whose client area stretches with it: the central widget
// goes into the scroll area, grows with the window and shrinks no further
// than minimum_client. Once, before the window is first shown.
void fit_to_screen(QMainWindow* window, const QSize& minimum_client);

// The scroll area that fit_to_screen put a window's controls in; null when
// the window fits the screen as it is.
QWidget* screen_fit_area(const QWidget* window);

}  // namespace ui
