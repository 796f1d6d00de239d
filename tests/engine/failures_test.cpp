// Failures with their causes, from real faults: an opening says why it fails;
// a read of a file another program holds is a failure, never "no record" or
// "no match"; a write on a full disk, in a folder this user cannot write or
// on a file another program holds fails with that cause and changes nothing;
// and each failure is logged once under "mervo.engine".
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "db_test_support.h"
#include "tests/support/lock_holder.h"
#include "tests/support/small_disk.h"

namespace {

using common::Fault;
using dbtest::TempFolder;
using engine::Database;
using testing_support::LockHolder;

// Waits only a moment for a file another process holds.
class ShortBusyTimeout : public ::testing::Test {
protected:
    void SetUp() override { engine::set_busy_timeout(std::chrono::milliseconds(200)); }
    void TearDown() override { engine::set_busy_timeout(std::chrono::seconds(10)); }
};

using OpenFailures = ShortBusyTimeout;

TEST_F(OpenFailures, TellTheirCause) {
    TempFolder dir;
    const std::string fine = dir.file("个人信息.edb");
    ASSERT_TRUE(Database::create(fine, dbtest::mixed_layout(), "诊所密码"));
    const std::string not_a_database = dir.file("笔记.edb");
    dbtest::write_bytes(not_a_database, std::string(8192, 'x'));
    const std::string cut_off = dir.file("病例信息.edb");
    {
        ASSERT_TRUE(Database::create(cut_off, dbtest::mixed_layout()));
        auto db = dbtest::open(cut_off, "");
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(db->add_record(dbtest::mixed_row(std::string(300, 'a'), i)));
    }
    std::filesystem::resize_file(cut_off, std::filesystem::file_size(cut_off) / 2);
    const std::string folder = dir.file("医师信息.edb");
    std::filesystem::create_directory(folder);
    const std::string open_already = dir.file("主诉.edb");
    ASSERT_TRUE(Database::create(open_already, dbtest::mixed_layout()));
    auto held_here = dbtest::open(open_already, "");
    const std::string locked = dir.file("现病史.edb");
    ASSERT_TRUE(Database::create(locked, dbtest::mixed_layout()));
    LockHolder holder(locked, LockHolder::Lock::All);
    ASSERT_TRUE(holder.held());

    const struct {
        const char* what;
        std::string path;
        std::string password;
        Fault fault;
    } cases[] = {
        {"missing", dir.file("诊断.edb"), "", Fault::Missing},
        {"no database", not_a_database, "", Fault::Damaged},
        {"lost its end", cut_off, "", Fault::Damaged},
        {"a folder", folder, "", Fault::Other},
        {"another password", fine, "另一个密码", Fault::WrongPassword},
        {"open already", open_already, "", Fault::Other},
        {"held by another program", locked, "", Fault::Busy},
    };
    for (const auto& c : cases) {
        const common::Result<std::unique_ptr<Database>> db = Database::open(c.path, c.password);
        ASSERT_FALSE(db) << c.what;
        EXPECT_EQ(db.fault(), c.fault) << c.what << ": " << db.failure().detail;
        EXPECT_EQ(db.failure().file, c.path) << c.what;
        EXPECT_NE(db.failure().detail.find(c.path), std::string::npos) << c.what << ": " << db.failure().detail;
    }
    EXPECT_TRUE(Database::open(fine, "诊所密码"));

    // As a user who may read the file but not write it or its folder.
    dbtest::give(dir.path(), 0755);
    dbtest::give(fine, 0444);
    EXPECT_TRUE(dbtest::holds_as_other_user([&] {
        const common::Result<std::unique_ptr<Database>> db = Database::open(fine, "诊所密码");
        return !db && db.fault() == Fault::ReadOnly;
    }));
}

class HeldFile : public ShortBusyTimeout {
protected:
    void SetUp() override {
        ShortBusyTimeout::SetUp();
        path = dir.file("个人信息.edb");
        ASSERT_TRUE(Database::create(path, dbtest::mixed_layout()));
        db = dbtest::open(path, "");
        ASSERT_TRUE(db);
        for (int i = 1; i <= 5; ++i) ASSERT_TRUE(db->add_record(dbtest::mixed_row("r" + std::to_string(i), i)));
        ASSERT_TRUE(db->index_field(2));
        db->go_to(3);
    }
    TempFolder dir;
    std::string path;
    std::unique_ptr<Database> db;
};

// Every read of a file that another program holds beyond the busy timeout
// fails as busy: none of them says "no record" or "no match".
TEST_F(HeldFile, ReadsFailAsBusyAndNeverAsNoMatch) {
    LockHolder holder(path, LockHolder::Lock::All);
    ASSERT_TRUE(holder.held());
    const auto no_visit = [](int, const engine::RecordView&) { return false; };
    const std::vector<std::pair<const char*, std::function<common::Fault()>>> reads = {
        {"record_count", [&] { return db->record_count().fault(); }},
        {"current_record_number", [&] { return db->current_record_number().fault(); }},
        {"read", [&] { return db->read(1).fault(); }},
        {"read_text", [&] { return db->read_text(1).fault(); }},
        {"read_integer", [&] { return db->read_integer(2).fault(); }},
        {"read_date_time", [&] { return db->read_date_time(3).fault(); }},
        {"current_record", [&] { return db->current_record().fault(); }},
        {"is_deleted", [&] { return db->is_deleted().fault(); }},
        {"find", [&] { return db->find([](const engine::RecordView&) { return false; }).fault(); }},
        {"find_equal", [&] { return db->find_equal(2, int32_t{99}).fault(); }},
        {"scan", [&] { return db->scan({1}, no_visit).fault(); }},
        {"scan_equal", [&] { return db->scan_equal(2, int32_t{4}, {1}, no_visit).fault(); }},
        {"scan_between", [&] { return db->scan_between(2, int32_t{1}, int32_t{4}, {1}, no_visit).fault(); }},
        {"has_password", [&] { return db->has_password().fault(); }},
    };
    for (const auto& [name, read] : reads) EXPECT_EQ(read(), Fault::Busy) << name;
    holder.release();
    // Released, the same reads see the records again.
    EXPECT_EQ(db->record_count().value(), 5);
    EXPECT_EQ(db->current_record_number().value(), 3);
    EXPECT_TRUE(db->find_equal(2, int32_t{4}).value());
    EXPECT_EQ(db->current_record_number().value(), 4);
}

// Every write to a file that another program holds for writing fails as busy
// and changes nothing; reading it goes on meanwhile.
TEST_F(HeldFile, WritesFailAsBusyAndChangeNothing) {
    const std::string before = dbtest::read_bytes(path);
    LockHolder holder(path, LockHolder::Lock::Writing);
    ASSERT_TRUE(holder.held());
    ASSERT_TRUE(Database::create(dir.file("病例信息.edb"), dbtest::mixed_layout()));
    auto other = dbtest::open(dir.file("病例信息.edb"), "");
    ASSERT_TRUE(other);
    const std::vector<std::pair<const char*, std::function<common::Status()>>> writes = {
        {"add_record", [&] { return db->add_record(dbtest::mixed_row("new", 6)); }},
        {"overwrite_record", [&] { return db->overwrite_record(dbtest::mixed_row("over", 7)); }},
        {"write", [&] { return db->write(1, std::string("changed")); }},
        {"delete_current", [&] { return db->delete_current(); }},
        {"delete_where", [&] { return db->delete_where([](const engine::RecordView&) { return true; }); }},
        {"purge", [&] { return db->purge(); }},
        {"remove_all", [&] { return db->remove_all(); }},
        {"set_password", [&] { return db->set_password("pw"); }},
        {"in_one_transaction", [&] {
             return Database::in_one_transaction({other.get(), db.get()}, [&] {
                 return other->add_record(dbtest::mixed_row("both", 8));
             });
         }},
    };
    for (const auto& [name, write] : writes) {
        const common::Status written = write();
        ASSERT_FALSE(written) << name;
        EXPECT_EQ(written.fault(), Fault::Busy) << name << ": " << written.failure().detail;
    }
    EXPECT_EQ(db->record_count().value(), 5);
    holder.release();
    EXPECT_EQ(dbtest::read_bytes(path), before);
    EXPECT_EQ(other->record_count().value(), 0);
}

// A full disk: the write fails with that cause and the file keeps its records;
// room made again, the same write succeeds.
TEST(DiskFull, AWriteFailsWithItsCauseAndKeepsTheRecords) {
    testing_support::SmallDisk disk(1 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    const std::string patients = disk.path() + "/个人信息.edb";
    const std::string cases = disk.path() + "/病例信息.edb";
    ASSERT_TRUE(Database::create(patients, dbtest::mixed_layout()));
    ASSERT_TRUE(Database::create(cases, dbtest::mixed_layout()));
    auto a = dbtest::open(patients, "");
    auto b = dbtest::open(cases, "");
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->add_record(dbtest::mixed_row("有", 1)));
    ASSERT_TRUE(disk.fill());
    const std::string memo(64 * 1024, 'm');
    const common::Status added = a->add_record(dbtest::mixed_row("满", 2, common::DateTime(), memo));
    ASSERT_FALSE(added);
    EXPECT_EQ(added.fault(), Fault::DiskFull) << added.failure().detail;
    const common::Status both = Database::in_one_transaction({a.get(), b.get()}, [&]() -> common::Status {
        if (common::Status done = a->add_record(dbtest::mixed_row("满", 2, common::DateTime(), memo)); !done) return done;
        return b->add_record(dbtest::mixed_row("满", 2, common::DateTime(), memo));
    });
    ASSERT_FALSE(both);
    EXPECT_EQ(both.fault(), Fault::DiskFull) << both.failure().detail;
    EXPECT_EQ(Database::create(disk.path() + "/医师信息.edb", dbtest::mixed_layout()).fault(), Fault::DiskFull);
    EXPECT_EQ(a->record_count().value(), 1);
    EXPECT_EQ(b->record_count().value(), 0);
    disk.free_up();
    EXPECT_TRUE(a->add_record(dbtest::mixed_row("满", 2, common::DateTime(), memo)));
    EXPECT_EQ(a->record_count().value(), 2);
}

// A folder made read-only while the file is open (as a user without
// privileges): the write fails as read-only and the file keeps its records.
TEST(ReadOnlyFolder, AWriteFailsWithItsCauseAndKeepsTheRecords) {
    TempFolder dir;
    const std::string folder = dir.file("病例数据");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/个人信息.edb";
    ASSERT_TRUE(Database::create(path, dbtest::mixed_layout()));
    dbtest::give(dir.path(), 0755);
    dbtest::give(folder, 0755);
    dbtest::give(path, 0644);
    EXPECT_TRUE(dbtest::holds_as_other_user([&] {
        auto db = dbtest::open(path, "");
        if (!db || !db->add_record(dbtest::mixed_row("有", 1))) return false;
        if (::chmod(folder.c_str(), 0555) != 0) return false;
        const common::Status added = db->add_record(dbtest::mixed_row("只读", 2));
        return !added && added.fault() == Fault::ReadOnly && db->record_count().value() == 1;
    }));
}

// A failure is logged once, under the engine's category, with the file.
TEST(FailureLog, EachFailureIsLoggedOnceWithItsFile) {
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context,
                                                                const QString& text) {
        if (QString::fromUtf8(context.category) == QStringLiteral("mervo.engine")) logged << text;
    });
    TempFolder dir;
    const std::string missing = dir.file("个人信息.edb");
    EXPECT_FALSE(Database::open(missing, ""));
    qInstallMessageHandler(previous);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains(QString::fromStdString(missing))) << logged[0].toStdString();
}

}  // namespace
