#pragma once
// The default character format of the input boxes (the program-wide formats
// of app_context.h) given to a box.
#include "main/frame/app_context.h"

class QWidget;

namespace frame {

// Gives the box the format: face, size in points, effects (bold, italic,
// underline, strike-out) and colour (an RGB value, red in the low byte as in
// the records of the settings; 0xFF000000 keeps the box's automatic colour).
// The offset has no counterpart here: no format of this program has one. A
// rich edit box (QTextEdit) takes the format for the text it holds and for
// the text typed from now on; any other box shows its text in it.
void apply_char_format(QWidget* box, const CharFormat& format);

}  // namespace frame
