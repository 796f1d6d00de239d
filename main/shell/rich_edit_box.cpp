/*
 * Keeps a plain-text edit box within a character limit and, optionally, a byte limit by trimming
 * only the text just inserted. Each document change runs fit_last_insertion, which compares the
 * text with the last one seen to find the insertion and removes whatever does not fit. set_text
 * skips the limit and records the new text as the baseline.
 */
#include "main/shell/rich_edit_box.h"

#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "common/text.h"
#include "ui/line_box.h"

namespace shell {

RichEditBox::RichEditBox(int max_chars, QWidget* parent, int max_bytes)
    : QTextEdit(parent), max_chars_(max_chars), max_bytes_(max_bytes) {
    setAcceptRichText(false);
    setTabChangesFocus(true);
    connect(document(), &QTextDocument::contentsChanged, this, [this] { fit_last_insertion(); });
}

void RichEditBox::set_text(const QString& text) {
    setting_by_code_ = true;
    setPlainText(text);
    setting_by_code_ = false;
    last_text_ = toPlainText();
}

void RichEditBox::fit_last_insertion() {
    // fitting_ stops the removal below, which changes the document again, from re-entering this
    // method.
    if (fitting_ || setting_by_code_) return;
    const QString now = toPlainText();
    if (now == last_text_) return;  // only the format changed
    // What lies between the common head and tail of the texts before and
    // after the change was inserted.
    const auto [head, tail] = ui::inserted_span(last_text_, now);
    const qsizetype inserted = now.size() - head - tail;

    // Example: max_chars 10, head+tail 8, inserted 5 gives keep 2; when head+tail already exceeds
    // the limit, keep is 0.
    qsizetype keep = std::max<qsizetype>(0, std::min<qsizetype>(inserted, max_chars_ - (head + tail)));
    QString kept = now.mid(head, keep);
    if (max_bytes_ > 0) {
        const std::size_t rest = common::text_byte_length(now.left(head).toStdString()) +
                                 common::text_byte_length(now.right(tail).toStdString());
        const std::size_t room = rest >= static_cast<std::size_t>(max_bytes_) ? 0 : max_bytes_ - rest;
        kept = QString::fromStdString(common::cut_to_byte_width(kept.toStdString(), room));
    }
    // A trailing high surrogate would leave half a character, so it goes too.
    if (!kept.isEmpty() && kept.back().isHighSurrogate()) kept.chop(1);
    keep = kept.size();

    if (keep < inserted) {
        fitting_ = true;
        QTextCursor cursor(document());
        // Joining the previous edit block makes one undo revert both the insertion and this trim.
        cursor.joinPreviousEditBlock();
        cursor.setPosition(static_cast<int>(head + keep));
        cursor.setPosition(static_cast<int>(head + inserted), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.endEditBlock();
        fitting_ = false;
    }
    last_text_ = toPlainText();
}

}  // namespace shell
