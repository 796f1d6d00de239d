/*
 * Checks md5_hex against known digests in lower case, in upper case and in the 16-character short
 * form. The short form is the middle of the full digest: characters 9 to 24 of
 * 900150983cd24fb0d6963f7d28e17f72 give 3cd24fb0d6963f7d.
 */
#include "common/hash.h"

#include <gtest/gtest.h>

namespace {

TEST(Md5Hex, KnownDigestsInTheThreeForms) {
    // RFC 1321 test suite.
    EXPECT_EQ(common::md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(common::md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(common::md5_hex("abc", true), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(common::md5_hex("abc", false, true), "3cd24fb0d6963f7d");
    EXPECT_EQ(common::md5_hex("abc", true, true), "3CD24FB0D6963F7D");
    EXPECT_EQ(common::md5_hex(std::string("a\0b", 3)), common::md5_hex(std::string("a\0b", 3)));
    // A string with an embedded zero byte is hashed over all three bytes, not only up to the zero.
    EXPECT_NE(common::md5_hex(std::string("a\0b", 3)), common::md5_hex("a"));  // zero bytes count
}

}  // namespace
