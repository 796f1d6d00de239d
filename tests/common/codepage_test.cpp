#include "common/codepage.h"

#include <gtest/gtest.h>

namespace {

using namespace common;

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

TEST(TextToUtf16, TerminatorAndEmptyText) {
    EXPECT_EQ(text_to_utf16("abc"), bytes({'a', 0, 'b', 0, 'c', 0, 0, 0}));
    EXPECT_EQ(text_to_utf16("abc", true), bytes({'a', 0, 'b', 0, 'c', 0}));
    EXPECT_EQ(text_to_utf16(""), "");
    EXPECT_EQ(text_to_utf16("", true), "");
    EXPECT_EQ(text_to_utf16("中"), bytes({0x2D, 0x4E, 0, 0}));
    EXPECT_EQ(text_to_utf16("😀", true), bytes({0x3D, 0xD8, 0x00, 0xDE}));  // a surrogate pair
}

TEST(MultibyteToUtf16, CodePagesAndZeroByte) {
    EXPECT_EQ(multibyte_to_utf16("\xD6\xD0", code_page_gbk), bytes({0x2D, 0x4E, 0, 0}));
    EXPECT_EQ(multibyte_to_utf16("中", code_page_utf8), bytes({0x2D, 0x4E, 0, 0}));
    EXPECT_EQ(multibyte_to_utf16(std::string("a\0b", 3), code_page_utf8), bytes({'a', 0, 0, 0}));
    EXPECT_EQ(multibyte_to_utf16(std::string("\0b", 2), code_page_utf8), "");
    EXPECT_EQ(multibyte_to_utf16("", code_page_gbk), "");
    EXPECT_EQ(multibyte_to_utf16("\xFF", code_page_gbk), bytes({0xFD, 0xFF, 0, 0}));
    EXPECT_EQ(multibyte_to_utf16("abc", 1252), "");  // no other code page
}

TEST(Utf16UntilNul, EdgeCases) {
    EXPECT_EQ(utf16_until_nul(bytes({0, 0, 'a', 0}), true), "");  // first unit zero
    EXPECT_EQ(utf16_until_nul(bytes({0, 0, 'a', 0}), false), "");
    EXPECT_EQ(utf16_until_nul("a", true), "");  // shorter than one unit
    EXPECT_EQ(utf16_until_nul(bytes({'a', 0, 'b', 0, 0, 0, 'c', 0}), false), bytes({'a', 0, 'b', 0}));
    EXPECT_EQ(utf16_until_nul(bytes({'a', 0, 'b', 0, 0, 0, 'c', 0}), true), bytes({'a', 0, 'b', 0, 0, 0}));
    EXPECT_EQ(utf16_until_nul(bytes({'a', 0, 'b'}), false), bytes({'a', 0}));  // odd last byte dropped
}

TEST(Utf16ToMultibyte, CodePagesAndMissingCharacters) {
    const std::string zhong = bytes({0x2D, 0x4E});
    EXPECT_EQ(utf16_to_text(zhong + bytes({'a', 0, 0, 0, 'z', 0})), "中a");
    EXPECT_EQ(utf16_to_text_in_code_page(zhong, code_page_utf8), "中");
    EXPECT_EQ(utf16_to_text_in_code_page(zhong, code_page_gbk), "\xD6\xD0");
    EXPECT_EQ(utf16_to_multibyte(zhong, code_page_gbk), "\xD6\xD0");
    EXPECT_EQ(utf16_to_multibyte(bytes({0x3D, 0xD8, 0x00, 0xDE, 'a', 0}), code_page_gbk), "?a");
    EXPECT_EQ(utf16_to_multibyte(bytes({0x3D, 0xD8, 'a', 0}), code_page_gbk), "?a");  // lone surrogate
    EXPECT_EQ(utf16_to_multibyte(bytes({0x3D, 0xD8, 'a', 0}), code_page_utf8), "\uFFFD" "a");
    EXPECT_EQ(utf16_to_multibyte(bytes({0, 0, 'a', 0}), code_page_utf8), "");
    EXPECT_EQ(utf16_to_text(""), "");
    EXPECT_EQ(utf16_to_multibyte(zhong, 1252), "");
}

TEST(PathExtension, LastComponentOnly) {
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"/a/b/mervo_setting.ini", ".ini"}, {"up.tar.gz", ".gz"}, {"/a.b/file", ""},
        {"/a/b/", ""},                      {"name.", "."},       {"", ""},
        {"资源数据/帮助文档", ""},          {"病例.数据", ".数据"},
    };
    for (const auto& c : cases) EXPECT_EQ(path_extension(c.path), c.extension) << c.path;
}

TEST(DropLastCharacters, CountsUtf16Units) {
    EXPECT_EQ(drop_last_characters("/tmp/up.exe", 4), "/tmp/up");
    EXPECT_EQ(drop_last_characters("中文", 1), "中");
    EXPECT_EQ(drop_last_characters("中文", 2), "");
    EXPECT_EQ(drop_last_characters("中文", 5), "");
    EXPECT_EQ(drop_last_characters("abc", 0), "abc");
    EXPECT_EQ(drop_last_characters("a😀", 2), "a");
    EXPECT_EQ(drop_last_characters("a😀", 1), "a");  // no half of a surrogate pair is kept
}

TEST(Utf8Decoding, RejectsMalformedSequences) {
    const char* invalid[] = {"\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8"};
    for (const char* s : invalid) {
        std::size_t pos = 0;
        EXPECT_EQ(next_code_point(s, pos), invalid_code_point) << s;
        EXPECT_EQ(pos, 1u);
    }
    std::size_t pos = 0;
    EXPECT_EQ(next_code_point("𠀀x", pos), U'\U00020000');
    EXPECT_EQ(pos, 4u);
}

}  // namespace
