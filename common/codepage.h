#pragma once
// Byte-level conversions between code-page bytes and UTF-16. A std::string
// serves as the byte array (it may hold zero bytes). UTF-16 bytes are
// little-endian code units, two bytes a unit; "with terminator" means the
// array ends with one zero unit.
//
// A "text" is the program's own text, which is UTF-8 here. Code pages name
// byte encodings: 936 (GBK; characters outside GBK are read from and written
// as GB18030 four-byte codes only where the GBK helpers of text.h say so) and
// 65001 (UTF-8). Any other code page fails (empty result).
#include <cstddef>
#include <string>
#include <string_view>

namespace common {

inline constexpr int code_page_gbk = 936;
inline constexpr int code_page_utf8 = 65001;

// The text as UTF-16 bytes ending with a zero unit, or without it when
// without_terminator. The empty text gives empty bytes either way.
std::string text_to_utf16(std::string_view text, bool without_terminator = false);

// Code-page bytes as UTF-16 bytes with terminator. A zero byte ends the input;
// no character before it gives empty bytes. Invalid bytes become U+FFFD.
std::string multibyte_to_utf16(std::string_view bytes, int code_page);

// The units before the first zero unit (an odd last byte is dropped), followed
// by one zero unit when with_terminator. Empty bytes when the first unit is
// zero or the input is shorter than one unit (never a terminator alone).
std::string utf16_until_nul(std::string_view utf16, bool with_terminator);

// UTF-16 bytes (up to their first zero unit) as a text.
std::string utf16_to_text(std::string_view utf16);
// UTF-16 bytes (up to their first zero unit) as bytes in the code page, without
// a terminating zero. A character the code page lacks becomes '?'; a lone
// surrogate becomes '?' in GBK and U+FFFD in UTF-8.
std::string utf16_to_multibyte(std::string_view utf16, int code_page);
// The same result as utf16_to_multibyte (65001 gives UTF-8 text).
std::string utf16_to_text_in_code_page(std::string_view utf16, int code_page);

// The extension of the last path component with its dot (".ini"), from its
// last dot to the end; empty when the last component has no dot.
std::string path_extension(std::string_view path);

// The text without its last count UTF-16 units (a surrogate pair cut in two
// loses both halves); empty when count covers the whole text, the text
// unchanged when count is 0 or less.
std::string drop_last_characters(std::string_view text, int count);

// One UTF-8 character: decodes the character at pos and moves pos past it.
// An invalid or cut sequence (also an encoded surrogate or a value above
// U+10FFFF) gives invalid_code_point and moves pos by one byte.
inline constexpr char32_t invalid_code_point = 0xFFFFFFFF;
char32_t next_code_point(std::string_view utf8, std::size_t& pos);
void append_utf8(std::string& out, char32_t code_point);

// UTF-8 <-> UTF-16 in memory. Invalid UTF-8 bytes and lone surrogates become U+FFFD.
std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view utf16);

}  // namespace common
