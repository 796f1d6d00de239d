// Transactions over several files in this process: a work that fails or
// throws leaves every file as it was, detached from the others, and each
// database goes on working on its own and in the next transaction.
#include <stdexcept>
#include <string>

#include "db_test_support.h"

namespace {

using engine::Database;

class Transactions : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"个人信息.edb", "病例信息.edb", "医师信息.edb"}) {
            ASSERT_TRUE(Database::create(dir.file(name), dbtest::pair_layout()));
            files.push_back(dbtest::open(dir.file(name), ""));
            ASSERT_TRUE(files.back());
            ASSERT_TRUE(files.back()->add_record({std::string(name), int32_t{0}}));
        }
    }
    std::vector<Database*> all() const { return {files[0].get(), files[1].get(), files[2].get()}; }
    // Each file's records as another connection of this process sees them.
    std::vector<int> counts() const {
        std::vector<int> n;
        for (const auto& f : files) n.push_back(f->record_count().value());
        return n;
    }
    common::Status add_to_all() {
        for (Database* db : all())
            if (common::Status done = db->add_record({std::string("new"), int32_t{1}}); !done) return done;
        return {};
    }
    dbtest::TempFolder dir;
    std::vector<std::unique_ptr<Database>> files;
};

TEST_F(Transactions, AWorkThatFailsOrThrowsLeavesEveryFileAndTheNextTransactionWorks) {
    const common::Status failed = Database::in_one_transaction(all(), [&]() -> common::Status {
        if (common::Status done = add_to_all(); !done) return done;
        return common::Failure{common::Fault::Cancelled, "given up"};
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.fault(), common::Fault::Cancelled);
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 1}));

    EXPECT_THROW((void)Database::in_one_transaction(all(),
                                                    [&]() -> common::Status {
                                                        (void)add_to_all();
                                                        throw std::runtime_error("thrown in the middle");
                                                    }),
                 std::runtime_error);
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 1}));

    // Each database works alone again (none is left attached to another), and
    // the same files make the next transaction.
    for (Database* db : all()) ASSERT_TRUE(db->add_record({std::string("alone"), int32_t{2}}));
    ASSERT_TRUE(Database::in_one_transaction(all(), [&] { return add_to_all(); }));
    EXPECT_EQ(counts(), (std::vector<int>{3, 3, 3}));
    // And the files hold it for a connection of their own.
    files.clear();
    for (const char* name : {"个人信息.edb", "病例信息.edb", "医师信息.edb"}) {
        auto db = dbtest::open(dir.file(name), "");
        ASSERT_TRUE(db);
        EXPECT_EQ(db->record_count().value(), 3) << name;
    }
}

}  // namespace
