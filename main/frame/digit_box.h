#pragma once
// The boxes of numbers of the main program's windows (手机号): one-line boxes
// that take digits only. What the user types, pastes or drops keeps its
// digits (ui::digit_insertion); what the box cannot take is said in a message
// box, so that a paste never leaves the box empty without a word.
#include <QString>

#include "ui/line_box.h"

class QWidget;

namespace frame {

// A digit box of at most max_bytes digits, named `name`; its messages call it
// by caption.
ui::LineBox* make_digit_box(QWidget* parent, const char* name, int max_bytes, const QString& caption);

// The message for what the box could not take.
QString digit_box_refusal_text(const QString& caption, int max_digits, ui::LineBox::Refusal reason,
                               const QString& inserted);

}  // namespace frame
