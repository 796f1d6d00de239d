#pragma once
// The one single-line box of the programs: every input that holds one line
// of text (the edit boxes and the single-line rich edit boxes of the designs)
// is a LineBox.
//
// - Enter is never a character: the box leaves the key to the key handlers
//   of the box and of its window (what Enter does there).
// - Line breaks (CR, LF, the Unicode line and paragraph separators ...) in a
//   typed, pasted, dropped or set text are taken out; the rest stays.
// - At most max_chars characters (UTF-16 units, as the platform's edit boxes
//   count them) and at most max_bytes GBK bytes: what does not fit is cut
//   where it was inserted, at a character boundary. The box never holds more
//   than its limits, so that what it shows is what a save stores.
// - Optionally only texts of a pattern get in (the integer-text boxes): a
//   change that would leave another text is refused as a whole.
#include <QLineEdit>
#include <QRegularExpression>
#include <QString>

namespace ui {

// Where a change of a box's text inserted: `after` keeps `head` characters
// from the start and `tail` from the end of `before`, and what lies between
// them was inserted. Neither edge splits a surrogate pair.
struct InsertedSpan {
    qsizetype head = 0;
    qsizetype tail = 0;
};
InsertedSpan inserted_span(const QString& before, const QString& after);

class LineBox : public QLineEdit {
public:
    // max_bytes 0: no byte limit; max_chars 0: no character limit.
    explicit LineBox(int max_bytes = 0, QWidget* parent = nullptr, int max_chars = 0);

    int max_bytes() const { return max_bytes_; }
    // 0 when the box has no character limit.
    int max_chars() const { return max_chars_; }

    // Lets in only texts that the pattern matches as a whole.
    void set_allowed_text(const QRegularExpression& pattern);

    // CR, LF, vertical tab, form feed, NEL and the Unicode line and paragraph
    // separators.
    static bool is_line_break(QChar c);
    static QString without_line_breaks(const QString& text);

    // The text that results when `after` replaced `before` in a box of
    // max_bytes GBK bytes (0: no limit): line breaks are taken out, the
    // inserted part (what lies between the common head and tail of both
    // texts) is cut to the room that the rest leaves, and never inside a
    // surrogate pair. cursor is set to the end of the kept insertion.
    static QString fit_insertion(const QString& before, const QString& after, int max_bytes, int& cursor);

private:
    friend class LineBoxValidator;
    int max_bytes_;
    int max_chars_;
    QRegularExpression allowed_;
    QString last_text_;  // the text after the last change, limits applied
};

}  // namespace ui
