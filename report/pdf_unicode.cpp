#include "report/pdf_unicode.h"

#include <QFont>
#include <QRawFont>
#include <QSet>

#include "report/report_document.h"

namespace palvex {

namespace {

// Adds the corrections for one font: the same search Qt makes (the lowest
// BMP code point with the glyph) compared with the characters really used.
void add_corrections(const QRawFont& font, const QSet<char16_t>& used, QHash<char16_t, char16_t>& out) {
    if (!font.isValid()) return;
    QString all;
    all.reserve(0x10000);
    for (char32_t c = 1; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF) all.append(QChar(char16_t(c)));
    const QList<quint32> glyphs = font.glyphIndexesForString(all);
    if (glyphs.size() != all.size()) return;
    QHash<quint32, char16_t> lowest;
    for (qsizetype i = 0; i < all.size(); ++i)
        if (glyphs[i] != 0 && !lowest.contains(glyphs[i])) lowest.insert(glyphs[i], all[i].unicode());
    for (char16_t u : used) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        const QList<quint32> own = font.glyphIndexesForString(QString(QChar(u)));
        if (own.size() != 1 || own[0] == 0) continue;
        const char16_t first = lowest.value(own[0], u);
        if (first != u && !used.contains(first)) out.insert(first, u);
    }
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Corrects the <XXXX> values inside [...] arrays of bfrange lines in [from, to).
// A linear range (<first> <last> <code>) is left alone: correcting one member
// would split it and change the file's length. Qt writes those only for runs
// of ten glyphs with consecutive code points, which radicals do not form.
int correct_ranges(QByteArray& pdf, qsizetype from, qsizetype to, const QHash<char16_t, char16_t>& corrections) {
    static const char digits[] = "0123456789ABCDEF";
    int changed = 0;
    bool in_array = false;
    for (qsizetype i = from; i < to; ++i) {
        const char c = pdf[i];
        if (c == '[') {
            in_array = true;
        } else if (c == ']') {
            in_array = false;
        } else if (in_array && c == '<' && i + 5 < to && pdf[i + 5] == '>') {
            int value = 0;
            bool hex = true;
            for (int k = 1; k <= 4 && hex; ++k) {
                const int d = hex_digit(pdf[i + k]);
                hex = d >= 0;
                value = value * 16 + d;
            }
            if (!hex) continue;
            const auto found = corrections.constFind(char16_t(value));
            if (found != corrections.constEnd()) {
                const char16_t v = found.value();
                for (int k = 0; k < 4; ++k) pdf[i + 1 + k] = digits[(v >> (12 - 4 * k)) & 0xF];
                ++changed;
            }
            i += 5;
        }
    }
    return changed;
}

}  // namespace

QHash<char16_t, char16_t> text_map_corrections(const QString& used_text) {
    QSet<char16_t> used;
    for (QChar c : used_text) used.insert(c.unicode());
    QHash<char16_t, char16_t> corrections;
    for (bool bold : {false, true}) {
        QFont font(report_font_families().first());
        font.setFamilies(report_font_families());
        font.setBold(bold);
        add_corrections(QRawFont::fromFont(font), used, corrections);
    }
    return corrections;
}

int correct_text_maps(QByteArray& pdf, const QHash<char16_t, char16_t>& corrections) {
    if (corrections.isEmpty()) return 0;
    int changed = 0;
    qsizetype pos = 0;
    // Qt writes its ToUnicode maps as plain (uncompressed) streams.
    while ((pos = pdf.indexOf("/CMapName /Adobe-Identity-UCS def", pos)) >= 0) {
        const qsizetype end = pdf.indexOf("endcmap", pos);
        if (end < 0) break;
        qsizetype range = pos;
        while ((range = pdf.indexOf("beginbfrange", range)) >= 0 && range < end) {
            const qsizetype range_end = pdf.indexOf("endbfrange", range);
            if (range_end < 0 || range_end > end) break;
            changed += correct_ranges(pdf, range, range_end, corrections);
            range = range_end;
        }
        pos = end;
    }
    return changed;
}

}  // namespace palvex
