#pragma once
// Repair of the text map (ToUnicode) of PDF files written by Qt.
//
// Qt maps each embedded glyph back to the lowest code point that the font
// gives that glyph. CJK fonts such as Noto CJK give one glyph to an ideograph
// and to its Kangxi or supplementary radical (日 U+65E5 and ⽇ U+2F47, 长 U+957F
// and ⻓ U+2ED3), so the radical wins: the page looks right, but copied or
// searched text holds the radicals. The repair puts the characters the report
// really uses back in place of such stand-ins.
#include <QByteArray>
#include <QHash>
#include <QString>

namespace palvex {

// Stand-in code point -> the used character that shares its glyph, for every
// character of used whose glyph Qt would map back to another, unused code
// point, in the report's fonts (regular and bold). BMP only.
QHash<char16_t, char16_t> text_map_corrections(const QString& used);

// Rewrites, in place, the code points of the ToUnicode maps in a PDF written
// by Qt. The file keeps its exact length (every code point is four hex
// digits), so its cross-reference table stays valid. Returns the number of
// code points changed.
int correct_text_maps(QByteArray& pdf, const QHash<char16_t, char16_t>& corrections);

}  // namespace palvex
