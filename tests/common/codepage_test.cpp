#include "common/codepage.h"

#include <gtest/gtest.h>

namespace {

using namespace common;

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
