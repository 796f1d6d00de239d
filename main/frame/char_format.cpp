/*
 * Turns a CharFormat into a QFont and, unless the colour is automatic, a text colour, and gives
 * both to the widget. For a QTextEdit it also sets the document's default font, merges the format
 * into all existing text and makes it the format for new typing.
 */
#include "main/frame/char_format.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

namespace frame {

void apply_char_format(QWidget* box, const CharFormat& format) {
    QFont font(QString::fromStdString(format.face));
    // A size of 0 or less keeps the face's default point size.
    if (format.size > 0) font.setPointSize(format.size);
    font.setBold(format.effects & 1);
    font.setItalic(format.effects & 2);
    font.setUnderline(format.effects & 4);
    font.setStrikeOut(format.effects & 8);
    box->setFont(font);
    QTextCharFormat chars;
    chars.setFont(font);
    if (format.colour != 0xFF000000u) {
        // Red is in the low byte, so 0x0000FF gives red and 0xFF0000 gives blue.
        const QColor colour(static_cast<int>(format.colour & 0xFF), static_cast<int>((format.colour >> 8) & 0xFF),
                            static_cast<int>((format.colour >> 16) & 0xFF));
        QPalette palette = box->palette();
        palette.setColor(QPalette::Text, colour);
        box->setPalette(palette);
        chars.setForeground(colour);
    }
    auto* rich = qobject_cast<QTextEdit*>(box);
    if (!rich) return;
    rich->document()->setDefaultFont(font);
    // Text already in the box and text typed from now on take the format.
    QTextCursor all(rich->document());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(chars);
    rich->setCurrentCharFormat(chars);
}

}  // namespace frame
