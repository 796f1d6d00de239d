/*
 * Every edit of the box, text set by code included, passes through a validator that compares it
 * with the last accepted text (last_text_) and rewrites it rather than rejecting it. The validator
 * drops line breaks and lone surrogate halves, and keeps the text within a byte limit and, where
 * one is given, a character limit. In digits-only mode, what the user types or pastes is reduced
 * to ASCII digits. Full-width forms are folded, grouping marks are dropped, a leading plus becomes
 * 00, and a leading 0086 before an 11-digit number starting with 1 is removed. UserInput marks
 * whether an event handler is typing or pasting, and that kind decides which refusals are passed
 * to the teller, later, from the event loop.
 */
#include "ui/line_box.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QValidator>
#include <algorithm>

#include "common/text.h"

namespace ui {

namespace {

// Counted by common::text_byte_length on the UTF-8 form that toStdString yields, so the limit is
// in bytes, not characters.
std::size_t byte_length(const QString& text) { return common::text_byte_length(text.toStdString()); }

// A well-formed pair is stepped over as a whole; a high half at the end, a high half before a
// non-low one, or a low half standing alone all count as lone.
bool has_lone_surrogate(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate()) return true;
            ++i;
        } else if (text[i].isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

// Drops the halves of surrogate pairs that lost their other half.
QString without_lone_surrogates(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Pairs are copied whole, while any surrogate half without its partner is skipped.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += text[i];
            out += text[++i];
        } else if (!text[i].isSurrogate()) {
            out += text[i];
        }
    }
    return out;
}

// A full-width form (U+FF01..U+FF5E) as its ASCII character.
QChar half_width(QChar c) {
    // Example: the full-width one, U+FF11, minus 0xFEE0 gives 0x31, the ASCII '1'.
    if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E) return QChar(char16_t(c.unicode() - 0xFEE0));
    if (c.unicode() == 0x3000) return QLatin1Char(' ');  // the ideographic space
    return c;
}

// Marks that group the digits of a number: spaces, hyphens and dashes, dots,
// brackets.
bool groups_digits(QChar c) {
    if (c.isSpace()) return true;
    switch (c.unicode()) {
    case '-': case '.': case '(': case ')': case '[': case ']':
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212:  // dashes, minus
    case 0x00B7: case 0x30FB:  // middle dots
    case 0x3010: case 0x3011:  // 【 】
        return true;
    default:
        return false;
    }
}

bool is_mainland_mobile(const QString& digits) { return digits.size() == 11 && digits.front() == QLatin1Char('1'); }

}  // namespace

// Example at the start of the box: "+86 139 0000 0000" gives the digits 8613900000000, then
// 008613900000000, and then, since the 11 digits after 0086 start with 1, 13900000000. Any other
// character refuses the whole insertion; only separators or breaks give empty.
DigitInsertion digit_insertion(const QString& inserted, bool at_start) {
    QString text;
    text.reserve(inserted.size());
    bool plus = false;
    for (const QChar original : inserted) {
        const QChar c = half_width(original);
        if (c.isDigit() && c.unicode() < 0x80) {
            text += c;
        } else if (c == QLatin1Char('+') && at_start && text.isEmpty() && !plus) {
            plus = true;  // the international prefix, before the first digit
        } else if (!groups_digits(c) && !LineBox::is_line_break(c)) {
            return {DigitInsertion::Outcome::refused, {}};
        }
    }
    // A lone plus with no digits is refused rather than taken as empty.
    if (text.isEmpty()) return {plus ? DigitInsertion::Outcome::refused : DigitInsertion::Outcome::empty, {}};
    if (plus) text.prepend(QStringLiteral("00"));
    if (at_start && text.startsWith(QStringLiteral("0086")) && is_mainland_mobile(text.mid(4))) text.remove(0, 4);
    return {DigitInsertion::Outcome::digits, text};
}

// Head and tail are the runs the two texts share at the start and at the end, kept from
// overlapping. For example, "abc" to "abXc" gives head 2 and tail 1, so "X" was inserted. Both are
// then stepped back so no surrogate pair is split between the kept part and the inserted part.
InsertedSpan inserted_span(const QString& before, const QString& after) {
    InsertedSpan span;
    const qsizetype shorter = std::min(before.size(), after.size());
    while (span.head < shorter && before[span.head] == after[span.head]) ++span.head;
    while (span.tail < shorter - span.head &&
           before[before.size() - 1 - span.tail] == after[after.size() - 1 - span.tail])
        ++span.tail;
    while (span.head > 0 && span.head < after.size() && after[span.head].isLowSurrogate()) --span.head;
    while (span.tail > 0 && after[after.size() - span.tail].isLowSurrogate()) --span.tail;
    return span;
}

// Every change of the box's text passes here, the text set by code included.
class LineBoxValidator : public QValidator {
public:
    explicit LineBoxValidator(LineBox* box) : QValidator(box), box_(box) {}

    State validate(QString& input, int& pos) const override {
        // Digit filtering applies only to the user's own input, and only when the text differs
        // from the last accepted one.
        if (box_->digits_only_ && box_->input_ != LineBox::Input::program && input != box_->last_text_) {
            input = box_->take_digits(input, pos);
            return Acceptable;
        }
        const bool has_break = std::any_of(input.cbegin(), input.cend(), LineBox::is_line_break);
        const bool too_long =
            box_->max_bytes_ > 0 && byte_length(input) > static_cast<std::size_t>(box_->max_bytes_);
        // The text is rewritten only when something is wrong, so ordinary typing passes as it is;
        // validate always answers Acceptable.
        if (has_break || too_long || has_lone_surrogate(input))
            input = LineBox::fit_insertion(box_->last_text_, input, box_->max_bytes_, pos);
        return Acceptable;
    }

private:
    LineBox* box_;
};

LineBox::LineBox(int max_bytes, QWidget* parent, int max_chars)
    : QLineEdit(parent), max_bytes_(std::max(0, max_bytes)), max_chars_(std::max(0, max_chars)) {
    // The character limit is also given to QLineEdit, which enforces it on its own edits.
    if (max_chars_ > 0) setMaxLength(max_chars_);
    setValidator(new LineBoxValidator(this));
    // last_text_ is the "before" text of every later comparison, so it must follow each change
    // that took place.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { last_text_ = text; });
}

void LineBox::set_digits_only(Teller teller) {
    digits_only_ = true;
    teller_ = std::move(teller);
    setInputMethodHints(inputMethodHints() | Qt::ImhDigitsOnly);
}

// Marks the user's own input for as long as it is handled (nested input
// keeps the outer kind).
class LineBox::UserInput {
public:
    UserInput(LineBox* box, Input kind) : box_(box), previous_(box->input_) {
        // Only the outermost handler sets the kind; the destructor restores the previous kind, so
        // it is back to program once the event is handled.
        if (previous_ == Input::program) box_->input_ = kind;
    }
    ~UserInput() { box_->input_ = previous_; }
    UserInput(const UserInput&) = delete;
    UserInput& operator=(const UserInput&) = delete;

private:
    LineBox* box_;
    Input previous_;
};

void LineBox::keyPressEvent(QKeyEvent* event) {
    const UserInput input(this, event->matches(QKeySequence::Paste) ? Input::pasting : Input::typing);
    QLineEdit::keyPressEvent(event);
}

void LineBox::inputMethodEvent(QInputMethodEvent* event) {
    const UserInput input(this, Input::typing);
    QLineEdit::inputMethodEvent(event);
}

void LineBox::dropEvent(QDropEvent* event) {
    const UserInput input(this, Input::pasting);
    QLineEdit::dropEvent(event);
}

void LineBox::mouseReleaseEvent(QMouseEvent* event) {
    const UserInput input(this, Input::pasting);  // the middle button pastes the selection
    QLineEdit::mouseReleaseEvent(event);
}

void LineBox::contextMenuEvent(QContextMenuEvent* event) {
    const UserInput input(this, Input::pasting);
    QLineEdit::contextMenuEvent(event);
}

QString LineBox::take_digits(const QString& after, int& cursor) {
    const auto [head, tail] = inserted_span(last_text_, after);
    const QString inserted = after.mid(head, after.size() - head - tail);
    // A change that only took text away is let through untouched.
    if (inserted.isEmpty()) return after;  // only taken away
    const DigitInsertion taken = digit_insertion(inserted, head == 0);
    if (taken.outcome != DigitInsertion::Outcome::digits) {
        if (taken.outcome == DigitInsertion::Outcome::refused)
            tell(Refusal::not_digits, inserted);
        else if (input_ == Input::pasting)
            tell(Refusal::no_digits, inserted);
        // What the insertion replaced stays, as if nothing had been put in.
        cursor = static_cast<int>(std::min<qsizetype>(head, last_text_.size()));
        return last_text_;
    }
    const QString wanted = after.left(head) + taken.digits + after.right(tail);
    // fit_insertion trims the text to the byte limit; the character limit is applied after it.
    QString result = fit_insertion(last_text_, wanted, max_bytes_, cursor);
    if (max_chars_ > 0 && result.size() > max_chars_) result.truncate(max_chars_);
    // Typing on at the limit is refused without a word, as in every box.
    if (result != wanted && input_ == Input::pasting) tell(Refusal::cut, inserted);
    cursor = std::min(cursor, static_cast<int>(result.size()));
    return result;
}

void LineBox::tell(Refusal reason, const QString& inserted) {
    if (!teller_) return;
    // After the change: the teller may show a window, which must not run
    // inside the box's own handling of the input.
    QTimer::singleShot(0, this, [box = QPointer<LineBox>(this), reason, inserted] {
        if (box && box->teller_) box->teller_(reason, inserted);
    });
}

bool LineBox::is_line_break(QChar c) {
    switch (c.unicode()) {
    case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

QString LineBox::without_line_breaks(const QString& text) {
    QString out = text;
    out.removeIf(is_line_break);
    return out;
}

QString LineBox::fit_insertion(const QString& before, const QString& after, int max_bytes, int& cursor) {
    // The common head and tail of both texts are kept; what lies between them
    // in `after` was inserted.
    const auto [prefix, suffix] = inserted_span(before, after);

    const QString head = without_lone_surrogates(without_line_breaks(after.left(prefix)));
    const QString tail = without_lone_surrogates(without_line_breaks(after.right(suffix)));
    // Line breaks are also dropped from the kept head and tail, and halves left lone at the cut
    // edges are removed.
    QString inserted = without_lone_surrogates(without_line_breaks(after.mid(prefix, after.size() - prefix - suffix)));
    if (max_bytes > 0) {
        const std::size_t rest = byte_length(head) + byte_length(tail);
        // If the kept text already fills the limit, room is 0 and the whole insertion goes. With a
        // limit of 10 and 8 bytes kept, only 2 bytes of the insertion may stay.
        const std::size_t room = rest >= static_cast<std::size_t>(max_bytes) ? 0 : max_bytes - rest;
        inserted = QString::fromStdString(common::cut_to_byte_width(inserted.toStdString(), room));
    }
    QString result = head + inserted + tail;
    // The kept text alone can exceed the limit, for example text that was set while the limit was
    // different, so the whole result is cut again.
    if (max_bytes > 0 && byte_length(result) > static_cast<std::size_t>(max_bytes))
        result = QString::fromStdString(common::cut_to_byte_width(result.toStdString(), max_bytes));
    // The cursor goes just after the inserted part, clamped to the result.
    cursor = static_cast<int>(std::min<qsizetype>(head.size() + inserted.size(), result.size()));
    return result;
}

}  // namespace ui
