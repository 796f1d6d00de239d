#include "ui/line_box.h"

#include <QValidator>
#include <algorithm>

#include "common/text.h"

namespace ui {

namespace {

std::size_t byte_length(const QString& text) { return common::text_byte_length(text.toStdString()); }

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
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += text[i];
            out += text[++i];
        } else if (!text[i].isSurrogate()) {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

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
        if (box_->allowed_.isValid() && !box_->allowed_.pattern().isEmpty() &&
            !box_->allowed_.match(LineBox::without_line_breaks(input)).hasMatch())
            return Invalid;
        const bool has_break = std::any_of(input.cbegin(), input.cend(), LineBox::is_line_break);
        const bool too_long =
            box_->max_bytes_ > 0 && byte_length(input) > static_cast<std::size_t>(box_->max_bytes_);
        if (has_break || too_long || has_lone_surrogate(input))
            input = LineBox::fit_insertion(box_->last_text_, input, box_->max_bytes_, pos);
        return Acceptable;
    }

private:
    LineBox* box_;
};

LineBox::LineBox(int max_bytes, QWidget* parent, int max_chars)
    : QLineEdit(parent), max_bytes_(std::max(0, max_bytes)), max_chars_(std::max(0, max_chars)) {
    if (max_chars_ > 0) setMaxLength(max_chars_);
    setValidator(new LineBoxValidator(this));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { last_text_ = text; });
}

void LineBox::set_allowed_text(const QRegularExpression& pattern) {
    allowed_ = QRegularExpression(QRegularExpression::anchoredPattern(pattern.pattern()), pattern.patternOptions());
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
    QString inserted = without_lone_surrogates(without_line_breaks(after.mid(prefix, after.size() - prefix - suffix)));
    if (max_bytes > 0) {
        const std::size_t rest = byte_length(head) + byte_length(tail);
        const std::size_t room = rest >= static_cast<std::size_t>(max_bytes) ? 0 : max_bytes - rest;
        inserted = QString::fromStdString(common::cut_to_byte_width(inserted.toStdString(), room));
    }
    QString result = head + inserted + tail;
    if (max_bytes > 0 && byte_length(result) > static_cast<std::size_t>(max_bytes))
        result = QString::fromStdString(common::cut_to_byte_width(result.toStdString(), max_bytes));
    cursor = static_cast<int>(std::min<qsizetype>(head.size() + inserted.size(), result.size()));
    return result;
}

}  // namespace ui
