#pragma once
// What every window of the programs shares, switched on or off once here:
//
// - Buttons are never autoDefault or default: Enter acts only where a key
//   handler says so (enter_as_click).
// - Esc never closes a window.
// - A window's own close button closes it at once (close_now); may_close runs
//   only for the title-bar close box and the system menu.
// - Combo boxes filled by code open with the selection the code gives, not
//   with item 0 (fill_combo).
// - One-line inputs hold one line within their limits in characters and
//   GBK bytes (LineBox, ui/line_box.h).
// - Accessible names taken from the captions (buttons, buddy labels, the
//   group boxes that lie behind inputs); every drop-down list labelled.
// - The keyboard and screen-reader rules of ui/access_rules.h, installed
//   with the first window.
// - The program-window registry behind hiding and showing all windows.
// - In every list and tree the current row is the selected row
//   (ui/item_views.h), tied when the window is shown.
// - A window never larger than the screen's available area: where its
//   design does not fit, its controls lie in a scroll area that follows the
//   keyboard (ui/screen_fit.h), settled when the window is first shown.
//
// Message boxes are plain text: that is the services' job (services/services.h).
#include "ui/line_box.h"
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>

class QAbstractButton;
class QComboBox;
class QKeyEvent;

namespace ui {

// The fonts named by the designs, mapped to the fonts of this platform:
// "宋体" -> Noto Serif CJK SC, "微软雅黑" -> Noto Sans CJK SC.
void install_font_substitutions();

// True for a press of key (Qt::Key_Return also stands for Qt::Key_Enter: key
// code 13) with none of Shift, Ctrl and Alt held.
bool is_plain_key(const QKeyEvent* event, int key);

// Runs handler when the widget receives a plain press of key (see
// is_plain_key); the key press is consumed. Several keys per widget are fine.
void on_key(QWidget* widget, int key, std::function<void()> handler);

// Switches off autoDefault and default on a push button (a no-op for other
// buttons).
void make_plain_button(QAbstractButton* button);
// make_plain_button, and Enter without Shift, Ctrl and Alt clicks the button.
void enter_as_click(QAbstractButton* button);

// The caption without its mnemonic marks: "搜索(&s)" -> "搜索(s)", "&&" -> "&".
QString caption_without_mnemonic(const QString& caption);
// Sets the accessible name from a caption (mnemonic marks removed).
void set_accessible_name_from_caption(QWidget* widget, const QString& caption);
// Gives each focusable widget of the window that has no accessible name one
// from its caption: a button its text, a widget with a buddy label that
// label's text, otherwise the title of a group box lying wholly behind it.
// Then labels the drop-down lists (label_drop_down_lists).
void name_controls_from_captions(QWidget* window);
// A drop-down list is announced by its label and its value (on this platform
// its name is its value): a list of the window without a buddy label takes
// the free label standing just before it in the layout (as in Qt's own
// dialogs), or else gets a hidden one with its caption (its accessible
// name), and the editor of an editable list carries the list's caption.
// Lists already labelled stay as they are. The access rules run it on every
// window that is shown.
void label_drop_down_lists(QWidget* window);

// Replaces the items of a combo box without emitting signals and selects
// `selected` (-1: no selection).
void fill_combo(QComboBox* combo, const QStringList& items, int selected = -1);

// The windows of a program by name. A window registers itself when it is
// created and drops out when it is destroyed. Setting the visibility of a name
// sets the window's visibility when it is open and, in any case, the
// visibility with which it opens next. Hiding and showing all windows at once
// is in ui/hide_show.h; the registry keeps its shown/hidden state.
class ProgramWindows {
public:
    static ProgramWindows& instance();

    void add(const QString& name, QWidget* window);
    QWidget* window(const QString& name) const;  // null when not open
    // True when the window is one of the program's open windows.
    bool contains(const QWidget* window) const;
    void set_visible(const QString& name, bool visible);
    // Only the visibility with which the window of this name opens next.
    void set_opens_visible(const QString& name, bool visible) { opens_visible_[name] = visible; }
    // The visibility that the window of this name opens with (true unless set).
    bool opens_visible(const QString& name) const;
    // The program's own state: true from "hide all" to the next "show all".
    bool all_hidden() const { return all_hidden_; }
    void set_all_hidden(bool hidden) { all_hidden_ = hidden; }
    // Forgets every window, every pending visibility and the hidden state (tests).
    void reset();

private:
    std::map<QString, QPointer<QWidget>> open_;
    std::map<QString, bool> opens_visible_;
    bool all_hidden_ = false;
};

// Base of the program's windows (modal ones run through
// services::current().run_modal). The object name is the window's name; the
// window registers itself in ProgramWindows and, when the registry says so,
// stays hidden when it is first shown.
class WindowBase : public QWidget {
public:
    explicit WindowBase(const QString& name, QWidget* parent = nullptr);

    // Closes the window without asking may_close (the window's own close or
    // cancel button).
    void close_now();

    void setVisible(bool visible) override;

protected:
    // The may-close handler, asked for the title-bar close box and the system
    // menu's Close: false keeps the window open.
    virtual bool may_close() { return true; }

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool closing_by_code_ = false;
    bool first_show_done_ = false;
};

}  // namespace ui
