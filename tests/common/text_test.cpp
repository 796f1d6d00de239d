/*
 * Checks the text helpers: conversion between UTF-8 and GBK, a lossless form that writes GB18030
 * codes, counting and cutting text by GBK bytes, and searches whose results are 1-based GBK byte
 * positions, with -1 for no match.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace {

using common::cut_to_byte_width;
using common::find_substring_from;
using common::find_text_from;
using common::gbk_to_utf8;
using common::text_byte_length;
using common::utf8_to_gbk;
using common::utf8_to_gbk_lossless;

TEST(GbkConversion, RoundTripsChineseAndAscii) {
    EXPECT_EQ(utf8_to_gbk("中文abc"), "\xD6\xD0\xCE\xC4" "abc");
    EXPECT_EQ(gbk_to_utf8("\xD6\xD0\xCE\xC4" "abc"), "中文abc");
    EXPECT_EQ(utf8_to_gbk("【处方】"), "\xA1\xBE\xB4\xA6\xB7\xBD\xA1\xBF");
    EXPECT_EQ(utf8_to_gbk("€"), "\x80");  // code page 936 has the euro sign at 0x80
    EXPECT_EQ(gbk_to_utf8("\x80"), "€");
    EXPECT_EQ(utf8_to_gbk(""), "");
}

TEST(GbkConversion, MissingCharacterDoesNotStopTheConversion) {
    // Characters that GBK lacks and bytes that are not valid UTF-8 each become one '?', and the
    // conversion goes on with the rest.
    EXPECT_EQ(utf8_to_gbk("a𠀀b😀c"), "a?b?c");
    EXPECT_EQ(utf8_to_gbk("a\xFF" "b"), "a?b");  // invalid UTF-8
    // The lossless form writes GB18030 codes, and reading gives the characters back.
    EXPECT_EQ(utf8_to_gbk_lossless("a𠀀b"), "a\x95\x32\x82\x36" "b");
    // Reading back the lossless form gives every character again, including those that the plain
    // form turns into '?'.
    EXPECT_EQ(gbk_to_utf8(utf8_to_gbk_lossless("a𠀀中😀")), "a𠀀中😀");
}

TEST(GbkConversion, InvalidBytesReadAsReplacementCharacter) {
    // Each byte that cannot start or finish a GBK character reads as one U+FFFD, and the bytes
    // after it are still converted.
    EXPECT_EQ(gbk_to_utf8("\xFF" "ab"), "\uFFFD" "ab");
    EXPECT_EQ(gbk_to_utf8("ab\xD6"), "ab\uFFFD");        // a lead byte cut off at the end
    // Here the byte after the lead byte is not a valid trail byte, so only the lead byte is
    // replaced and the '1' is kept.
    EXPECT_EQ(gbk_to_utf8("\xD6" "1x"), "\uFFFD" "1x");  // a lead byte without trail byte
    // The string is built with an explicit length of 3, so the embedded NUL is passed through
    // instead of ending the text.
    EXPECT_EQ(gbk_to_utf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(TextByteLength, CountsGbkBytes) {
    const struct {
        const char* text;
        std::size_t bytes;
    } cases[] = {
        {"", 0},     {"abc", 3},         {"年", 2},       {"2026年3月6日", 12}, {"张三丰李四", 10},
        {"é", 2},    {"€", 1},           {"𠀀", 4},       {"\xFF", 1},          {"【处方】", 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_byte_length(c.text), c.bytes) << c.text;
        // The count always equals the size of the lossless GBK form. For example, "2026年3月6日" has
        // six ASCII digits and three double-byte characters: 6 + 3 × 2 = 12.
        EXPECT_EQ(text_byte_length(c.text), utf8_to_gbk_lossless(c.text).size()) << c.text;
    }
}

TEST(CutToByteWidth, CutsAtCharacterBoundary) {
    const struct {
        const char* text;
        std::size_t width;
        const char* expected;
    } cases[] = {
        {"中文abc", 3, "中"}, {"中文abc", 4, "中文"}, {"中文abc", 100, "中文abc"}, {"a中", 2, "a"},
        {"abc", 0, ""},       {"a𠀀b", 4, "a"},      {"a𠀀b", 5, "a𠀀"},
    };
    // A cut never splits a character. "中文abc" at width 3 keeps only 中, because 文 would need bytes
    // 3 and 4. "a𠀀b" needs width 5 to keep 𠀀, whose four bytes take positions 2 to 5.
    for (const auto& c : cases) EXPECT_EQ(cut_to_byte_width(c.text, c.width), c.expected) << c.text << c.width;
}

TEST(FindTextFrom, GbkPositionsAndEdgeCases) {
    const struct {
        const char* text;
        const char* pattern;
        int start;
        bool ignore_case;
        int expected;
    } cases[] = {
        {"2026年3月6日", "年", 1, false, 5},
        {"2026年3月6日", "日", 1, false, 11},
        {"2026年3月6日", "3月", 1, false, 7},
        {"", "年", 1, false, -1},
        {"2026年3月6日", "", 1, false, -1},
        {"abcabc", "c", 4, false, 6},
        {"abcabc", "c", 0, false, 3},   // 0 counts as 1
        {"abcabc", "c", -5, false, 3},  // so does anything below 1
        {"abc", "c", 4, false, -1},     // beyond the end
        {"abc", "abcd", 1, false, -1},
        {"ABC", "b", 1, false, -1},
        {"ABC", "b", 1, true, 2},
        {"abc", "B", 1, true, 2},
        {"13800138000", "0013", 1, false, 4},
    };
    // Positions count GBK bytes from 1. In "2026年3月6日", 年 takes bytes 5 and 6, so "3月" starts at 7
    // and 日 at 11. In the phone number, "0013" overlaps the earlier "00" and is found at 4.
    for (const auto& c : cases)
        EXPECT_EQ(find_text_from(c.text, c.pattern, c.start, c.ignore_case), c.expected)
            << c.text << " / " << c.pattern << " from " << c.start;
}

TEST(FindTextFrom, MatchNeverBeginsInsideADoubleByteCharacter) {
    // GBK: 中 D6 D0, 文 CE C4, 形 D0 CE; 丄 81 41 ("A" is 41).
    EXPECT_EQ(find_text_from("中文", "形"), -1);
    // Matches start only on character boundaries, so bytes that happen to form 形 across the join
    // of 中 and 文 are not found.
    EXPECT_EQ(find_text_from("中文形", "形"), 5);
    EXPECT_EQ(find_text_from("丄", "A"), -1);
    EXPECT_EQ(find_text_from("丄A", "A"), 3);
    EXPECT_EQ(find_text_from("丄", "a", 1, true), -1);
    // A start inside a character looks from the next character on.
    EXPECT_EQ(find_text_from("中a", "a", 2), 3);
    // A start of 2 falls on the second byte of the first 年, so the search begins at byte 3 and
    // finds the second 年.
    EXPECT_EQ(find_text_from("年年", "年", 2), 3);
    EXPECT_EQ(find_text_from("年", "年", 2), -1);
}

TEST(FindSubstringFrom, HasNoEmptyPatternTest) {
    // Unlike find_text_from, an empty pattern matches at the start itself while the start is
    // within the text; past the end, or on empty text, the result is -1.
    EXPECT_EQ(find_substring_from("abc", "", 2), 2);
    EXPECT_EQ(find_substring_from("abc", "", 4), -1);
    EXPECT_EQ(find_substring_from("", "", 1), -1);
    EXPECT_EQ(find_substring_from("Abc", "a", 1), -1);  // no folding
}

}  // namespace
