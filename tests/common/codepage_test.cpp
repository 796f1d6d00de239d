/*
 * Checks that the UTF-8 decoder rejects malformed byte sequences and decodes a valid four-byte
 * character whole.
 */
#include "common/codepage.h"

#include <gtest/gtest.h>

namespace {

using namespace common;

TEST(Utf8Decoding, RejectsMalformedSequences) {
    const char* invalid[] = {"\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8"};
    for (const char* s : invalid) {
        std::size_t pos = 0;
        EXPECT_EQ(next_code_point(s, pos), invalid_code_point) << s;
        // After a rejected sequence the position moves on by exactly one byte, so decoding can
        // resume.
        EXPECT_EQ(pos, 1u);
    }
    std::size_t pos = 0;
    EXPECT_EQ(next_code_point("𠀀x", pos), U'\U00020000');
    EXPECT_EQ(pos, 4u);
}

}  // namespace
