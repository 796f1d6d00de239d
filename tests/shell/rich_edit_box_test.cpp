#include <QTextCursor>
#include <gtest/gtest.h>

#include "main/frame/char_format.h"
#include "main/shell/rich_edit_box.h"
#include "tests/support/qt_app.h"

namespace {

TEST(RichEditBox, AFormatChangeLeavesTheTextAndTheLimitsAlone) {
    testing_support::app();
    shell::RichEditBox box(10, nullptr, 8);
    box.set_text(QStringLiteral("张三abc"));
    // A change of format only (no text inserted) reaches the limit check too.
    frame::apply_char_format(&box, frame::CharFormat{"宋体", 21, 0, 1, 0});
    QTextCursor all(box.document());
    all.select(QTextCursor::Document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    all.mergeCharFormat(bold);
    EXPECT_EQ(box.text(), QStringLiteral("张三abc"));

    // Typing still obeys the byte limit: 7 bytes stand, one more fits.
    QTextCursor end(box.document());
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("de"));
    EXPECT_EQ(box.text(), QStringLiteral("张三abcd"));
}

}  // namespace
