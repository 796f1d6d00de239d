#pragma once
// UTF-8 decoding and encoding, and UTF-8 <-> UTF-16 in memory.
//
// A "text" is the program's own text, which is UTF-8 here. Code pages name
// byte encodings: 936 is GBK (characters outside GBK are read from and
// written as GB18030 four-byte codes only where the GBK helpers of text.h say
// so).
#include <cstddef>
#include <string>
#include <string_view>

namespace common {

inline constexpr int code_page_gbk = 936;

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
