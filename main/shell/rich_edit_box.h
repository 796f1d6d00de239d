#pragma once
// The multi-line rich edit box of the physician window (特长): plain text in
// a default character format (frame::apply_char_format), at most so many
// characters (UTF-16 units, as the platform's edit boxes count them) and, as
// the record field takes the text, at most so many GBK bytes. What the user
// types, pastes or drops beyond the limits is cut where it was inserted (never
// inside a surrogate pair); text set by code with set_text is not limited.
// One-line inputs are ui::LineBox (ui/line_box.h).
#include <QString>
#include <QTextEdit>

namespace shell {

class RichEditBox : public QTextEdit {
public:
    // max_bytes 0: no byte limit.
    RichEditBox(int max_chars, QWidget* parent = nullptr, int max_bytes = 0);

    int max_chars() const { return max_chars_; }
    int max_bytes() const { return max_bytes_; }

    // The box's text; line breaks are "\n".
    QString text() const { return toPlainText(); }
    // Replaces the text without applying the limits.
    void set_text(const QString& text);

private:
    void fit_last_insertion();

    int max_chars_;
    int max_bytes_;
    bool setting_by_code_ = false;
    bool fitting_ = false;
    QString last_text_;  // the text after the last change, limits applied
};

}  // namespace shell
