#pragma once
// The rich edit boxes of the physician and settings windows: plain text in a
// default character format, at most so many characters (UTF-16 units, as the
// platform's edit boxes count them) and, where a record field takes the text,
// at most so many GBK bytes. What the user types, pastes or drops beyond the
// limits is cut where it was inserted (never inside a surrogate pair); text
// set by code with set_text is not limited. A single-line box takes no line
// breaks: Enter does nothing and a pasted text keeps its first line only.
#include <QString>
#include <QTextEdit>

#include "main/frame/app_context.h"

namespace shell {

// Sets the default character format of a rich edit box: face, size, effects
// and colour (the automatic colour 0xFF000000 leaves the box's own). The
// offset is not shown: no format of this program has one.
void set_default_char_format(QTextEdit* box, const CharFormat& format);

class RichEditBox : public QTextEdit {
public:
    // max_bytes 0: no byte limit.
    RichEditBox(int max_chars, bool multi_line, QWidget* parent = nullptr, int max_bytes = 0);

    int max_chars() const { return max_chars_; }
    int max_bytes() const { return max_bytes_; }
    bool multi_line() const { return multi_line_; }

    // The box's text; line breaks are "\n".
    QString text() const { return toPlainText(); }
    // Replaces the text without applying the limits.
    void set_text(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fit_last_insertion();

    int max_chars_;
    bool multi_line_;
    int max_bytes_;
    bool setting_by_code_ = false;
    bool fitting_ = false;
    QString last_text_;  // the text after the last change, limits applied
};

}  // namespace shell
