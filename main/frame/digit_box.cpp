/*
 * Builds digit-only LineBoxes whose refusals appear as information messages. make_digit_box
 * installs a callback on the box; digit_box_refusal_text chooses the wording by Refusal, and
 * quoted flattens and shortens the refused text.
 */
#include "main/frame/digit_box.h"

#include "services/services.h"

namespace frame {

namespace {

// The text the user put in, as a message quotes it: on one line, and short.
QString quoted(const QString& inserted) {
    constexpr qsizetype kShown = 20;
    QString shown = ui::LineBox::without_line_breaks(inserted).simplified();
    // After line breaks are removed and whitespace is collapsed, text longer than 20 characters
    // shows its first 20 followed by an ellipsis.
    if (shown.size() > kShown) shown = shown.left(kShown) + QStringLiteral("……");
    return QStringLiteral("“") + shown + QStringLiteral("”");
}

}  // namespace

QString digit_box_refusal_text(const QString& caption, int max_digits, ui::LineBox::Refusal reason,
                               const QString& inserted) {
    switch (reason) {
    case ui::LineBox::Refusal::not_digits:
        // A single refused character gets the "is not a digit" wording; longer text gets the
        // wording for mixed content.
        if (inserted.size() == 1) return caption + QStringLiteral("只能填写数字，") + quoted(inserted) + QStringLiteral("不是数字。");
        return caption + QStringLiteral("只能填写数字，") + quoted(inserted) + QStringLiteral("中有数字以外的文字，未能填入。");
    case ui::LineBox::Refusal::no_digits:
        return caption + QStringLiteral("只能填写数字，粘贴的内容中没有数字。");
    case ui::LineBox::Refusal::cut:
        return caption + QStringLiteral("最多填写") + QString::number(max_digits) +
               QStringLiteral("位数字，多出的数字未能填入。");
    }
    // Reached only for a Refusal value outside the three handled cases.
    return QString();
}

ui::LineBox* make_digit_box(QWidget* parent, const char* name, int max_bytes, const QString& caption) {
    auto* box = new ui::LineBox(max_bytes, parent);
    box->setObjectName(QString::fromUtf8(name));
    // max_bytes doubles as the digit limit quoted in the message, and each message is owned by the
    // box's window at the time of the refusal.
    box->set_digits_only([box, caption, max_bytes](ui::LineBox::Refusal reason, const QString& inserted) {
        services::current().message_box(digit_box_refusal_text(caption, max_bytes, reason, inserted),
                                        QStringLiteral("提示"), services::MsgIcon::Information,
                                        services::MsgButtons::Ok, box->window());
    });
    return box;
}

}  // namespace frame
