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
// - Optionally digits only (the boxes of numbers such as 手机号): what the user
//   types, pastes or drops keeps its digits (digit_insertion says how), and
//   what cannot be taken is told through the box's teller. A text set by the
//   program (a stored value) is shown as it is.
#include <QLineEdit>
#include <QString>
#include <functional>

namespace ui {

// Where a change of a box's text inserted: `after` keeps `head` characters
// from the start and `tail` from the end of `before`, and what lies between
// them was inserted. Neither edge splits a surrogate pair.
struct InsertedSpan {
    qsizetype head = 0;
    qsizetype tail = 0;
};
InsertedSpan inserted_span(const QString& before, const QString& after);

// What a box of digits makes of a text the user put in:
// - full-width digits (０-９) read as digits;
// - spaces, hyphens and dashes, dots and brackets (also their full-width
//   forms) that group a number are dropped;
// - at the start of the box, a leading "+" (or "００"-style "00") is the
//   international prefix: "+86" and "0086" before a mainland mobile number
//   (11 digits beginning with 1) are dropped, so that the number reads as it
//   is dialled and stored at home; any other "+" becomes "00", the prefix
//   dialled from China;
// - anything else (letters, words, a "+" elsewhere) makes the whole text
//   unusable: nothing of it is taken.
struct DigitInsertion {
    enum class Outcome {
        digits,  // `digits` is what the box takes
        empty,   // only grouping marks: nothing to take, nothing lost
        refused, // other characters: nothing is taken
    };
    Outcome outcome = Outcome::empty;
    QString digits;
};
DigitInsertion digit_insertion(const QString& inserted, bool at_start);

class LineBox : public QLineEdit {
public:
    // max_bytes 0: no byte limit; max_chars 0: no character limit.
    explicit LineBox(int max_bytes = 0, QWidget* parent = nullptr, int max_chars = 0);

    int max_bytes() const { return max_bytes_; }
    // 0 when the box has no character limit.
    int max_chars() const { return max_chars_; }

    // Why a digit box did not take all the user put in.
    enum class Refusal {
        not_digits,    // the text held other characters: nothing was taken
        no_digits,     // a paste held nothing but grouping marks
        cut,           // the pasted digits beyond the box's limit were left out
    };
    // The teller: called (from the event loop, after the change) with the
    // reason and the text the user put in. Typed grouping marks (a space, a
    // hyphen) are dropped and keys typed beyond the limit refused without a
    // word.
    using Teller = std::function<void(Refusal reason, const QString& inserted)>;
    // Makes the box one of digits only (digit_insertion), telling through
    // teller what it cannot take.
    void set_digits_only(Teller teller);
    bool digits_only() const { return digits_only_; }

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

protected:
    // The user's own input passes these; what code sets does not.
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class LineBoxValidator;
    enum class Input { program, typing, pasting };
    class UserInput;
    // The text of a digit box after `after` replaced `before` by the user's
    // input; tells what it could not take.
    QString take_digits(const QString& after, int& cursor);
    void tell(Refusal reason, const QString& inserted);

    int max_bytes_;
    int max_chars_;
    bool digits_only_ = false;
    Teller teller_;
    Input input_ = Input::program;
    QString last_text_;  // the text after the last change, limits applied
};

}  // namespace ui
