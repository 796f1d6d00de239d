#pragma once
// Text helpers. Texts are UTF-8 in memory; wherever a width or a position
// counts bytes it counts GBK bytes (GB18030 for characters outside GBK).
#include <cstddef>
#include <string>
#include <string_view>

namespace common {

// GBK (code page 936) <-> UTF-8. A character that GBK lacks becomes '?' and
// the conversion goes on; invalid input bytes become U+FFFD.
std::string utf8_to_gbk(std::string_view utf8);
std::string gbk_to_utf8(std::string_view gbk);
// GBK where GBK has the character, the GB18030 four-byte code where it does
// not: nothing is lost and every GBK character keeps its GBK bytes. Invalid
// UTF-8 bytes become '?'. gbk_to_utf8 reads such four-byte codes back.
std::string utf8_to_gbk_lossless(std::string_view utf8);

// Length in GBK bytes of a UTF-8 text (equal to utf8_to_gbk_lossless(...).size()).
std::size_t text_byte_length(std::string_view utf8);

// The longest prefix of the text whose GBK length is at most max_bytes,
// cut at a character boundary.
std::string cut_to_byte_width(std::string_view utf8, std::size_t max_bytes);

// 1-based GBK byte position of the first occurrence of pattern that begins at
// or after start; -1 when there is none, when text or pattern is empty, or when
// start lies beyond the end. A match never begins inside a double-byte character.
// ignore_case folds only the Latin letters A-Z.
int find_text_from(std::string_view text, std::string_view pattern, int start = 1,
                   bool ignore_case = false);
// The search step of find_text_from: no empty test on the pattern, no folding.
int find_substring_from(std::string_view text, std::string_view pattern, int start = 1);

}  // namespace common
