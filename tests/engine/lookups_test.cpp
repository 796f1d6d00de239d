// Look-ups by the value of one field through its index: they find what find
// and scan would (record numbers in record order, also across purges and
// marks; find_equal from the current record on), and a file made without the
// index gets it at its first indexing with its records unchanged.
#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

#include "db_test_support.h"

namespace {

using common::DateTime;
using engine::Database;
using engine::Value;

std::vector<engine::FieldDef> indexed_layout() {
    std::vector<engine::FieldDef> layout = dbtest::mixed_layout();
    layout[0].indexed = true;  // 姓名
    layout[2].indexed = true;  // 就诊日期
    return layout;
}

// The names of the indexes in the file, as another connection sees them.
std::vector<std::string> indexes_in(const std::string& path) {
    std::vector<std::string> names;
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(raw, "SELECT name FROM sqlite_schema WHERE type='index' AND name LIKE 'records_c%' "
                                    "ORDER BY name", -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(raw);
    return names;
}

class Lookups : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file("病例信息.edb");
        ASSERT_TRUE(Database::create(path, indexed_layout()));
        db = dbtest::open(path, "");
        ASSERT_TRUE(db);
        // Records 1 .. 30: names cycle through A, B, C; the visit is day i of
        // a month; record i has the age i.
        std::vector<std::vector<Value>> rows;
        for (int i = 1; i <= 30; ++i)
            rows.push_back(dbtest::mixed_row(std::string(1, static_cast<char>('A' + i % 3)), i,
                                             DateTime::from_parts(2026, 1, i, 9, 0, 0)));
        ASSERT_TRUE(db->add_records(rows));
    }
    // The numbers and ages the visit gives, the way a scan would.
    using Visited = std::vector<std::pair<int, int>>;
    Visited by_scan(const std::function<bool(const engine::RecordView&)>& wanted) {
        Visited out;
        EXPECT_TRUE(db->scan({1, 2, 3}, [&](int number, const engine::RecordView& r) {
            if (wanted(r)) out.push_back({number, r.integer(2)});
            return false;
        }));
        return out;
    }
    Visited by_equal(const std::string& name) {
        Visited out;
        EXPECT_TRUE(db->scan_equal(1, name, {2}, [&](int number, const engine::RecordView& r) {
            out.push_back({number, r.integer(2)});
            return false;
        }));
        return out;
    }
    Visited by_between(int first_day, int last_day) {
        Visited out;
        EXPECT_TRUE(db->scan_between(3, DateTime::from_parts(2026, 1, first_day, 0, 0, 0),
                                     DateTime::from_parts(2026, 1, last_day, 23, 59, 59), {2},
                                     [&](int number, const engine::RecordView& r) {
                                         out.push_back({number, r.integer(2)});
                                         return false;
                                     }));
        return out;
    }
    void expect_same_as_scan() {
        for (const char* name : {"A", "B", "C", "D"})
            EXPECT_EQ(by_equal(name), by_scan([&](const engine::RecordView& r) { return r.text(1) == name; })) << name;
        for (auto [from, to] : {std::pair{1, 30}, {5, 9}, {12, 12}, {31, 31}})
            EXPECT_EQ(by_between(from, to), by_scan([&](const engine::RecordView& r) {
                          const DateTime t = r.date_time(3);
                          return t >= DateTime::from_parts(2026, 1, from, 0, 0, 0) &&
                                 t <= DateTime::from_parts(2026, 1, to, 23, 59, 59);
                      }))
                << from << " " << to;
    }

    dbtest::TempFolder dir;
    std::string path;
    std::unique_ptr<Database> db;
};

TEST_F(Lookups, AFileMadeWithIndexedFieldsHasTheirIndexes) {
    EXPECT_EQ(indexes_in(path), (std::vector<std::string>{"records_c1", "records_c3"}));
}

TEST_F(Lookups, FindAndScanByIndexGiveWhatAScanGivesAlsoAfterMarksAndPurges) {
    expect_same_as_scan();
    // Records of every name marked, purged: the numbers close up.
    ASSERT_TRUE(db->delete_where([](const engine::RecordView& r) { return r.integer(2) % 4 == 0; }));
    expect_same_as_scan();  // marked records are records until the purge
    ASSERT_TRUE(db->purge());
    expect_same_as_scan();
    db->go_to(5);
    ASSERT_TRUE(db->delete_current());
    ASSERT_TRUE(db->purge());
    ASSERT_TRUE(db->add_record(dbtest::mixed_row("A", 99, DateTime::from_parts(2026, 1, 7, 9, 0, 0))));
    expect_same_as_scan();
}

TEST_F(Lookups, FindEqualTestsTheCurrentRecordFirstAndStaysWhenNothingMatches) {
    db->go_to(4);  // "B"
    EXPECT_TRUE(db->find_equal(1, std::string("B")).value());
    EXPECT_EQ(db->current_record_number().value(), 4);  // the current record itself
    db->go_to(5);
    EXPECT_TRUE(db->find_equal(1, std::string("B")).value());
    EXPECT_EQ(db->current_record_number().value(), 7);
    db->go_to(29);
    EXPECT_FALSE(db->find_equal(1, std::string("B")).value());  // 28 is the last "B"
    EXPECT_EQ(db->current_record_number().value(), 29);
    // A text is compared whole, byte for byte; a value of another type or a
    // bad field finds nothing.
    EXPECT_FALSE(db->find_equal(1, std::string("B ")).value());
    EXPECT_FALSE(db->find_equal(1, int32_t{1}).value());
    EXPECT_FALSE(db->find_equal(9, std::string("B")).value());
    db->go_to_first();
    EXPECT_TRUE(db->find_equal(3, DateTime::from_parts(2026, 1, 12, 9, 0, 0)).value());
    EXPECT_EQ(db->current_record_number().value(), 12);
    // The same as find, for every start.
    for (int start = 1; start <= 30; ++start) {
        db->go_to(start);
        const bool indexed = db->find_equal(1, std::string("C")).value();
        const int by_index = db->current_record_number().value();
        db->go_to(start);
        const bool found = db->find([](const engine::RecordView& r) { return r.text(1) == "C"; }).value();
        EXPECT_EQ(indexed, found) << start;
        EXPECT_EQ(by_index, db->current_record_number().value()) << start;
    }
}

TEST_F(Lookups, AFileOfAnEarlierVersionGetsItsIndexWithItsRecordsUnchanged) {
    const std::string old = dir.file("个人信息.edb");
    ASSERT_TRUE(Database::create(old, dbtest::mixed_layout()));
    std::map<int, std::string> before;
    {
        auto earlier = dbtest::open(old, "");
        for (int i = 1; i <= 10; ++i) ASSERT_TRUE(earlier->add_record(dbtest::mixed_row("n" + std::to_string(i % 4), i)));
    }
    EXPECT_TRUE(indexes_in(old).empty());
    auto file = dbtest::open(old, "");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->index_field(1));
    ASSERT_TRUE(file->index_field(1));  // once is enough
    EXPECT_EQ(indexes_in(old), (std::vector<std::string>{"records_c1"}));
    ASSERT_EQ(file->record_count().value(), 10);
    for (int i = 1; i <= 10; ++i) {
        file->go_to(i);
        EXPECT_EQ(file->read_text(1).value(), "n" + std::to_string(i % 4));
        EXPECT_EQ(file->read_integer(2).value(), i);
    }
    EXPECT_FALSE(file->index_field(0));
}

}  // namespace
