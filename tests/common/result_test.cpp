/*
 * Checks Result and Status: a Result holds either a value or a Failure carrying a Fault and a
 * detail text, an empty optional counts as a value, and a default Status is success. System error
 * numbers map to faults that have text for the user.
 */
#include "common/result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

using common::Failure;
using common::Fault;
using common::Result;

TEST(Result, HoldsAValueOrAFailureWithItsCause) {
    const Result<int> seven = 7;
    ASSERT_TRUE(seven.ok());
    EXPECT_EQ(*seven, 7);

    const Result<std::optional<int>> no_match = std::optional<int>();
    ASSERT_TRUE(no_match.ok()) << "no match is a result, not a failure";
    EXPECT_FALSE(no_match->has_value());

    const Result<std::optional<int>> unreadable = Failure{Fault::Busy, "个人信息.edb: database is locked"};
    ASSERT_FALSE(unreadable.ok());
    EXPECT_EQ(unreadable.fault(), Fault::Busy);
    EXPECT_EQ(unreadable.failure().detail, "个人信息.edb: database is locked");

    const common::Status done;
    EXPECT_TRUE(done.ok());
    const common::Status full = common::failure_from_errno(ENOSPC, "writing 病例信息.edb");
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.fault(), Fault::DiskFull);
    // The detail begins with the given context followed by a colon and a blank, with the system's
    // own wording after it.
    EXPECT_EQ(full.failure().detail.rfind("writing 病例信息.edb: ", 0), 0u);
}

TEST(Result, SystemErrorsBecomeFaultsTheUserIsToldInWords) {
    const struct {
        int error_number;
        Fault fault;
    } rows[] = {{ENOSPC, Fault::DiskFull}, {EDQUOT, Fault::DiskFull}, {EROFS, Fault::ReadOnly},
                {EACCES, Fault::ReadOnly}, {ENOENT, Fault::Missing}, {EAGAIN, Fault::Busy},
                {EIO, Fault::Unreadable},  {EINVAL, Fault::Other}};
    for (const auto& row : rows) {
        EXPECT_EQ(common::fault_from_errno(row.error_number), row.fault) << row.error_number;
        // Other is left out of the text check, but every other fault listed must have non-empty
        // text.
        if (row.fault != Fault::Other) {
            EXPECT_FALSE(common::fault_text(row.fault).empty()) << row.error_number;
        }
    }
    EXPECT_EQ(common::fault_text(Fault::DiskFull), "磁盘空间已满。");
}
