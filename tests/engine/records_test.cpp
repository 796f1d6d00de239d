// The record operations: numbering, moving, reading and writing fields, find,
// delete marks, purge and remove all.
#include <string>

#include "common/text.h"
#include "db_test_support.h"

namespace {

using common::DateTime;
using dbtest::mixed_row;
using engine::Database;
using engine::Value;

// Fixture for every test below. Each test gets a new database file in its own temporary folder,
// built from dbtest::mixed_layout(). As the tests show, that layout has four fields: 1 is text cut
// at 50 bytes, 2 is an integer, 3 is a date and time, and 4 is an uncut memo.
class Records : public ::testing::Test {
protected:
    // An ASSERT here ends the test before its body runs. So every test body may assume db is open
    // and the file starts with no records.
    void SetUp() override {
        path = dir.file("病例信息.edb");
        ASSERT_TRUE(Database::create(path, dbtest::mixed_layout()));
        db = dbtest::open(path, "");
        ASSERT_TRUE(db);
    }
    // Records named "r1" .. "rn" with the age i.
    void fill(int n) {
        // All rows are built first and then handed to one add_records call. That call adds nothing
        // if any row is bad, as WritesOfTheWrongTypeOrFieldFailAndChangeNothing shows.
        std::vector<std::vector<Value>> rows;
        // Record i gets the name "r" + i and the age i. Tests can then turn a record number back
        // into its values; for example, fill(3) gives r1/1, r2/2 and r3/3.
        for (int i = 1; i <= n; ++i) rows.push_back(mixed_row("r" + std::to_string(i), i));
        ASSERT_TRUE(db->add_records(rows));
    }
    // Reads field 1 of every record, marked ones included, since they still count. It leaves the
    // last record current whenever there is at least one record. On an empty database it returns
    // an empty list and moves nothing.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (int i = 1; i <= db->record_count().value(); ++i) {
            db->go_to(i);
            out.push_back(db->read_text(1).value());
        }
        return out;
    }

    // Members are destroyed in reverse order of declaration. So db closes its file before dir
    // removes the temporary folder.
    dbtest::TempFolder dir;
    std::string path;
    std::unique_ptr<Database> db;
};

// On a new file both the count and the current number are 0. Each add_record appends at the end
// and makes the new record current.
TEST_F(Records, AddingAppendsInOrderAndMakesTheNewRecordCurrent) {
    EXPECT_EQ(db->record_count().value(), 0);
    EXPECT_EQ(db->current_record_number().value(), 0);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(db->add_record(mixed_row("r" + std::to_string(i), i)));
        EXPECT_EQ(db->record_count().value(), i);
        EXPECT_EQ(db->current_record_number().value(), i);
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"r1", "r2", "r3"}));
    // Kept in the file.
    db.reset();
    db = dbtest::open(path, "");
    ASSERT_TRUE(db);
    EXPECT_EQ(db->current_record_number().value(), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"r1", "r2", "r3"}));
}

// go_to clamps its target rather than failing. Above the count it lands on the last record; at
// zero or below it lands on the first. With no records the current number stays 0.
TEST_F(Records, GoToIsLimitedToTheRecords) {
    db->go_to(3);
    EXPECT_EQ(db->current_record_number().value(), 0);  // no record at all
    fill(5);
    const std::vector<std::pair<int, int>> cases = {{1, 1}, {3, 3}, {5, 5}, {6, 5}, {1000, 5}, {0, 1}, {-7, 1}};
    for (auto [target, expected] : cases) {
        db->go_to(target);
        EXPECT_EQ(db->current_record_number().value(), expected) << target;
        // This checks the read as well as the number. Record i holds age i, so reading the age
        // proves the data follows the clamped position too.
        EXPECT_EQ(db->read_integer(2).value(), expected) << target;
    }
    db->go_to(4);
    db->go_to_first();
    EXPECT_EQ(db->current_record_number().value(), 1);
}

TEST_F(Records, ReadsEveryTypeExactly) {
    const DateTime visit = DateTime::from_parts(2026, 3, 6, 14, 5, 30);
    // 100000 one-byte characters, then two multibyte ones at the very end. This checks that a long
    // memo comes back whole, its final characters included.
    const std::string memo = std::string(100000, 'a') + "结尾";
    // The smallest int32 is written as -2147483647 - 1 because the literal 2147483648 does not fit
    // in an int. A minus sign in front of it would be applied to a wider type.
    ASSERT_TRUE(db->add_record({std::string("王五"), int32_t{-2147483647 - 1}, visit, memo}));
    // The opposite extremes: an empty text, the largest int32, a default-constructed DateTime
    // (read back as null) and an empty memo.
    ASSERT_TRUE(db->add_record({std::string(""), int32_t{2147483647}, DateTime(), std::string("")}));
    db.reset();
    db = dbtest::open(path, "");
    db->go_to(1);
    EXPECT_EQ(db->read_text(1).value(), "王五");
    EXPECT_EQ(db->read_integer(2).value(), -2147483647 - 1);
    EXPECT_EQ(db->read_date_time(3).value(), visit);
    EXPECT_EQ(db->read_text(4).value(), memo);
    // The untyped read gives a Value equal to one built from the typed result.
    EXPECT_EQ(db->read(3).value(), Value(visit));
    EXPECT_EQ(db->read(2).value(), Value(int32_t{-2147483647 - 1}));
    db->go_to(2);
    EXPECT_EQ(db->read_text(1).value(), "");
    EXPECT_EQ(db->read_integer(2).value(), 2147483647);
    EXPECT_TRUE(db->read_date_time(3).value().is_null());
    EXPECT_EQ(db->read(4).value(), Value(std::string()));
}

TEST_F(Records, WalksInBothDirectionsSeeEveryWriteOnTheWay) {
    fill(600);
    // Backwards, changing records ahead of the walk as it goes.
    for (int i = 600; i >= 1; --i) {
        db->go_to(i);
        // Each multiple of 7 is negated seven steps before the walk reaches it. For example, at i
        // = 595 the code writes -588 into record 588. When the walk later reaches 588 it expects
        // -588. Record 595 keeps 595, because 602 does not exist.
        ASSERT_EQ(db->read_integer(2).value(), i % 7 == 0 && i + 7 <= 600 ? -i : i) << i;
        // Because i > 7, the code never tries to write a record 0. Record 7 is still negated, by
        // the visit at i = 14.
        if (i > 7 && (i - 7) % 7 == 0) {
            db->go_to(i - 7);
            // This write moves the current record away from the walk. The go_to at the top of the
            // next pass brings it back, so the write must not disturb later reads.
            ASSERT_TRUE(db->write(2, int32_t{-(i - 7)}));
        }
    }
    // Forwards, deleting every tenth record on the way and purging at the end.
    for (int i = 1; i <= 600; ++i) {
        db->go_to(i);
        // Field 1 still reads "r" + i, which shows the negating writes touched only field 2.
        ASSERT_EQ(db->read_text(1).value(), "r" + std::to_string(i));
        if (i % 10 == 0) {
            ASSERT_TRUE(db->delete_current());
        }
        // The mark is visible at once on the marked record, and records that were not marked read
        // as not deleted.
        ASSERT_EQ(db->is_deleted().value(), i % 10 == 0) << i;
    }
    ASSERT_TRUE(db->purge());
    // Sixty of the 600 records were marked, so 600 - 60 = 540 remain.
    ASSERT_EQ(db->record_count().value(), 540);
    for (int i = 540; i >= 1; --i) {
        db->go_to(i);
        // For example, i = 10 gives 10 + 9/9 = 11, and i = 19 gives 19 + 18/9 = 21. The originals
        // 10 and 20 are gone.
        const int original = i + (i - 1) / 9;  // nine of every ten remain
        ASSERT_EQ(db->read_text(1).value(), "r" + std::to_string(original)) << i;
    }
}

// Field numbers outside 1..4, and typed reads of a field of another type, still succeed. They give
// "", 0 or a null date rather than an error.
TEST_F(Records, BadFieldNumbersAndOtherTypesReadAsEmptyValues) {
    fill(1);
    for (int field : {0, -1, 5, 99}) {
        EXPECT_EQ(db->read_text(field).value(), "") << field;
        EXPECT_EQ(db->read_integer(field).value(), 0) << field;
        EXPECT_TRUE(db->read_date_time(field).value().is_null()) << field;
    }
    EXPECT_EQ(db->read_integer(1).value(), 0);  // a text field
    EXPECT_EQ(db->read_text(2).value(), "");    // an integer field
    EXPECT_TRUE(db->read_date_time(4).value().is_null());
}

TEST_F(Records, ATextLongerThanItsWidthIsCutToTheWidthInGbkBytes) {
    const std::string sixty(60, 'n');
    ASSERT_TRUE(db->add_record(mixed_row(sixty, 1)));
    // ASCII characters take one byte each, so the 50-byte cut keeps the first 50 characters.
    EXPECT_EQ(db->read_text(1).value(), sixty.substr(0, 50));

    // Chinese characters take two bytes each: 26 of them are 52 bytes, cut to 25.
    std::string chinese;
    for (int i = 0; i < 26; ++i) chinese += "汉";
    ASSERT_TRUE(db->write(1, chinese));
    const std::string cut = db->read_text(1).value();
    // text_byte_length counts the stored width: 25 characters at two bytes each make 50. The
    // substr on the next line uses 25 * 3 because in memory the string holds three UTF-8 bytes per
    // character.
    EXPECT_EQ(common::text_byte_length(cut), 50u);
    EXPECT_EQ(cut, chinese.substr(0, 25 * 3));

    // A cut never ends inside a character: "a" + 25 characters is 51 bytes,
    // and the 50-byte cut would split the last one.
    ASSERT_TRUE(db->overwrite_record(mixed_row("a" + chinese.substr(0, 25 * 3), 1)));
    // "a" takes 1 byte and 24 characters take 48, so 49 bytes are kept. A 25th character would
    // reach 51 bytes, so it is dropped whole rather than split.
    EXPECT_EQ(db->read_text(1).value(), "a" + chinese.substr(0, 24 * 3));
    // Memo texts are never cut.
    ASSERT_TRUE(db->write(4, std::string(5000, 'm')));
    EXPECT_EQ(db->read_text(4).value().size(), 5000u);
}

TEST_F(Records, WriteChangesOnlyThatFieldOfTheCurrentRecord) {
    fill(3);
    db->go_to(2);
    ASSERT_TRUE(db->write(1, std::string("改过")));
    ASSERT_TRUE(db->write(2, int32_t{77}));
    // A leap day at the last second of the day, as an edge for date storage.
    const DateTime when = DateTime::from_parts(2020, 2, 29, 23, 59, 59);
    ASSERT_TRUE(db->write(3, when));
    EXPECT_EQ(db->read_text(1).value(), "改过");
    EXPECT_EQ(db->read_integer(2).value(), 77);
    EXPECT_EQ(db->read_date_time(3).value(), when);
    // Field 4 still holds the memo that mixed_row gave this record, since only fields 1 to 3 were
    // written.
    EXPECT_EQ(db->read_text(4).value(), "头痛三天");
    EXPECT_EQ(names(), (std::vector<std::string>{"r1", "改过", "r3"}));
    db->go_to(3);
    // Record 3 keeps its age, so the writes reached record 2 only.
    EXPECT_EQ(db->read_integer(2).value(), 3);
}

TEST_F(Records, WritesOfTheWrongTypeOrFieldFailAndChangeNothing) {
    fill(2);
    db->go_to(2);
    // write checks the Value's type against the field's type. The text "12" is not turned into a
    // number.
    EXPECT_FALSE(db->write(2, std::string("12")));  // a text into an integer field
    EXPECT_FALSE(db->write(1, int32_t{12}));
    EXPECT_FALSE(db->write(3, int32_t{0}));
    // Even an empty value of the wrong type is refused.
    EXPECT_FALSE(db->write(4, DateTime()));
    // Field numbers 0 and 5 are outside the four fields and fail as writes. As reads, the same
    // numbers give empty values.
    EXPECT_FALSE(db->write(0, std::string("x")));
    EXPECT_FALSE(db->write(5, std::string("x")));

    // Each row breaks the four-field shape (text, integer, date and time, memo) by its count or by
    // the type in one place.
    const std::vector<std::vector<Value>> bad_rows = {
        {},
        {std::string("x"), int32_t{1}, DateTime()},                                    // too few
        {std::string("x"), int32_t{1}, DateTime(), std::string("m"), std::string()},  // too many
        {std::string("x"), std::string("1"), DateTime(), std::string("m")},           // text for an integer
        {int32_t{1}, int32_t{1}, DateTime(), std::string("m")},
        {std::string("x"), int32_t{1}, std::string("2026年3月6日"), std::string("m")},
    };
    for (std::size_t i = 0; i < bad_rows.size(); ++i) {
        EXPECT_FALSE(db->add_record(bad_rows[i])) << i;
        // Record 2 is current, so overwrite_record fails because of the row, not for want of a
        // current record.
        EXPECT_FALSE(db->overwrite_record(bad_rows[i])) << i;
    }
    // A batch with one bad row adds nothing.
    EXPECT_FALSE(db->add_records({mixed_row("ok", 1), bad_rows[3]}));
    EXPECT_EQ(db->record_count().value(), 2);
    EXPECT_EQ(names(), (std::vector<std::string>{"r1", "r2"}));
    db->go_to(2);
    // After all those failed calls, record 2 still holds its original age.
    EXPECT_EQ(db->read_integer(2).value(), 2);
}

// With no current record, writes, overwrites and deletes fail and find reports no match. purge and
// remove_all succeed, doing nothing.
TEST_F(Records, NothingToWriteOnAnEmptyDatabase) {
    EXPECT_FALSE(db->write(1, std::string("x")));
    EXPECT_FALSE(db->overwrite_record(mixed_row("x", 1)));
    EXPECT_FALSE(db->delete_current());
    EXPECT_FALSE(db->find([](const engine::RecordView&) { return true; }).value());
    EXPECT_FALSE(db->is_deleted().value());
    EXPECT_TRUE(db->purge());
    EXPECT_TRUE(db->remove_all());
    EXPECT_EQ(db->record_count().value(), 0);
}

TEST_F(Records, OverwriteReplacesTheCurrentRecordOnly) {
    fill(3);
    db->go_to(2);
    const DateTime when = DateTime::from_parts(2025, 12, 31, 8, 0, 0);
    // All four fields are replaced in place. The record keeps its number and stays current.
    ASSERT_TRUE(db->overwrite_record(mixed_row("新", 50, when, "新的主诉")));
    EXPECT_EQ(db->current_record_number().value(), 2);
    EXPECT_EQ(db->read_text(1).value(), "新");
    EXPECT_EQ(db->read_integer(2).value(), 50);
    EXPECT_EQ(db->read_date_time(3).value(), when);
    EXPECT_EQ(db->read_text(4).value(), "新的主诉");
    EXPECT_EQ(names(), (std::vector<std::string>{"r1", "新", "r3"}));
}

TEST_F(Records, FindTestsTheCurrentRecordFirstAndStaysWhenNothingMatches) {
    fill(6);
    // Matches records whose age, in field 2, is even. With fill(6) these are records 2, 4 and 6.
    const auto even = [](const engine::RecordView& r) { return r.integer(2) % 2 == 0; };
    db->go_to(2);
    ASSERT_TRUE(db->find(even).value());  // the current record itself
    EXPECT_EQ(db->current_record_number().value(), 2);
    db->go_to(3);
    // Record 3 fails the test, so find moves forward to record 4.
    ASSERT_TRUE(db->find(even).value());
    EXPECT_EQ(db->current_record_number().value(), 4);
    EXPECT_EQ(db->read_text(1).value(), "r4");

    // Only records from the current one on are tested.
    db->go_to(5);
    // r2 lies before record 5, and find does not wrap around to the start.
    EXPECT_FALSE(db->find([](const engine::RecordView& r) { return r.text(1) == "r2"; }).value());
    EXPECT_EQ(db->current_record_number().value(), 5);
    EXPECT_FALSE(db->find([](const engine::RecordView&) { return false; }).value());
    EXPECT_EQ(db->current_record_number().value(), 5);
    // A default-constructed Condition gives no match and does not move the current record.
    EXPECT_FALSE(db->find(engine::Condition()).value());
    EXPECT_EQ(db->current_record_number().value(), 5);

    // The way every caller walks all matches.
    db->go_to_first();
    std::vector<int> found;
    // find tests the current record first. After a match the loop must step one past it, or it
    // would match the same record forever.
    while (db->find(even).value()) {
        found.push_back(db->current_record_number().value());
        // Without this break, go_to(count + 1) would clamp back to the last record. find would
        // then match it again and the loop would never end.
        if (db->current_record_number().value() == db->record_count().value()) break;
        db->go_to(db->current_record_number().value() + 1);
    }
    EXPECT_EQ(found, (std::vector<int>{2, 4, 6}));
}

TEST_F(Records, TheConditionSeesEveryFieldByType) {
    const DateTime when = DateTime::from_parts(2024, 1, 2, 3, 4, 5);
    ASSERT_TRUE(db->add_record(mixed_row("赵六", 33, when, "咳嗽")));
    db->go_to_first();
    bool seen = false;
    // The condition runs its checks on the view and returns true, so find stops at record 1 and
    // the lambda is called.
    ASSERT_TRUE(db->find([&](const engine::RecordView& r) {
        seen = true;
        EXPECT_EQ(r.field_count(), 4);
        EXPECT_EQ(r.text(1), "赵六");
        EXPECT_EQ(r.integer(2), 33);
        EXPECT_EQ(r.date_time(3), when);
        EXPECT_EQ(r.text(4), "咳嗽");
        EXPECT_EQ(r.value(1), Value(std::string("赵六")));
        EXPECT_EQ(r.value(2), Value(int32_t{33}));
        EXPECT_EQ(r.value(3), Value(when));
        // Other types and bad numbers read as empty values.
        EXPECT_EQ(r.integer(1), 0);
        EXPECT_EQ(r.text(2), "");
        EXPECT_TRUE(r.date_time(4).is_null());
        EXPECT_EQ(r.text(0), "");
        EXPECT_EQ(r.integer(9), 0);
        return true;
    }).value());
    EXPECT_TRUE(seen);
}

// A scan over some fields gives every record in order with its number, marked
// ones included, serves only the fields named, and may stop.
TEST_F(Records, ScanGivesRecordNumbersAndOnlyTheFieldsNamed) {
    fill(8);
    // Ages 2 and 5 are marked by the condition. The purge then leaves 8 - 2 = 6 records.
    ASSERT_TRUE(db->delete_where([](const engine::RecordView& r) { return r.integer(2) == 2 || r.integer(2) == 5; }));
    ASSERT_TRUE(db->purge());  // numbers 1 .. 6: r1 r3 r4 r6 r7 r8
    db->go_to(2);
    ASSERT_TRUE(db->delete_current());  // marked, still record 2

    // Copies what each visit sees, so it can be checked after the scan returns.
    struct Seen {
        int number;
        std::string name;
        int32_t age;
        std::string complaint;
    };
    std::vector<Seen> seen;
    // Repeated numbers and the out-of-range numbers 0 and 9 are accepted in the field list. Only
    // fields 1 and 2 are served. Returning false asks the scan to go on.
    ASSERT_TRUE(db->scan({2, 1, 1, 0, 9}, [&](int number, const engine::RecordView& r) {
        seen.push_back({number, std::string(r.text(1)), r.integer(2), std::string(r.text(4))});
        EXPECT_TRUE(r.date_time(3).is_null());  // not named: empty
        return false;
    }));
    // Six visits: the marked record 2 is visited too.
    ASSERT_EQ(seen.size(), 6u);
    const char* names[] = {"r1", "r3", "r4", "r6", "r7", "r8"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(seen[static_cast<std::size_t>(i)].number, i + 1);
        EXPECT_EQ(seen[static_cast<std::size_t>(i)].name, names[i]);
        // names[i] + 1 points past the "r", so for example "r6" gives 6, which is that record's
        // age.
        EXPECT_EQ(seen[static_cast<std::size_t>(i)].age, std::stoi(names[i] + 1));
        // Field 4 was not named, so the memo reads empty.
        EXPECT_EQ(seen[static_cast<std::size_t>(i)].complaint, "");
    }
    EXPECT_EQ(db->current_record_number().value(), 2);  // the scan moved nothing

    // Stopping: the visit returns true.
    int visits = 0;
    // The comma operator counts the visit and then returns number == 3. The scan stops there and
    // still reports success.
    EXPECT_TRUE(db->scan({1}, [&](int number, const engine::RecordView&) { return ++visits, number == 3; }));
    EXPECT_EQ(visits, 3);
    // Every field, and none but the number.
    ASSERT_TRUE(db->scan({1, 2, 3, 4}, [&](int number, const engine::RecordView& r) {
        // number is 1-based, so names[number - 1] gives the expected name. It is compared with
        // field 1 of a row that mixed_row builds for the same name and age.
        EXPECT_EQ(r.value(1), mixed_row(names[number - 1], std::stoi(names[number - 1] + 1))[0]);
        return false;
    }));
    std::vector<int> numbers;
    // With no fields named, every record is still visited with its number, but every field reads
    // empty.
    ASSERT_TRUE(db->scan({}, [&](int number, const engine::RecordView& r) {
        numbers.push_back(number);
        EXPECT_EQ(r.text(1), "");
        return false;
    }));
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // A scan given an empty ScanVisit fails.
    EXPECT_FALSE(db->scan({1}, Database::ScanVisit()));
}

TEST_F(Records, DeleteOnlyMarksUntilThePurgeRenumbersTheRestInOrder) {
    fill(10);
    db->go_to(2);
    ASSERT_TRUE(db->delete_current());
    EXPECT_TRUE(db->is_deleted().value());
    EXPECT_EQ(db->current_record_number().value(), 2);
    // Marks ages 5, 6 and 10. Record 2 is already marked, so four records are marked in all.
    ASSERT_TRUE(db->delete_where([](const engine::RecordView& r) {
        const int v = r.integer(2);
        return v == 5 || v == 6 || v == 10;
    }));
    // Marked records still count and read.
    EXPECT_EQ(db->record_count().value(), 10);
    db->go_to(10);
    EXPECT_TRUE(db->is_deleted().value());
    EXPECT_EQ(db->read_text(1).value(), "r10");
    db->go_to(9);
    EXPECT_FALSE(db->is_deleted().value());
    db->go_to(6);
    // find still matches a marked record, here record 6 itself.
    EXPECT_TRUE(db->find([](const engine::RecordView& r) { return r.integer(2) == 6; }).value());

    ASSERT_TRUE(db->purge());
    // 10 - 4 = 6 records remain, and the purge leaves record 1 current.
    EXPECT_EQ(db->record_count().value(), 6);
    EXPECT_EQ(db->current_record_number().value(), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"r1", "r3", "r4", "r7", "r8", "r9"}));
    for (int i = 1; i <= 6; ++i) {
        db->go_to(i);
        EXPECT_FALSE(db->is_deleted().value());
    }
    // Numbering goes on without a gap.
    ASSERT_TRUE(db->add_record(mixed_row("r11", 11)));
    EXPECT_EQ(db->current_record_number().value(), 7);
    db->go_to(6);
    EXPECT_EQ(db->read_text(1).value(), "r9");

    // A purge with nothing marked changes nothing; the same after reopening.
    ASSERT_TRUE(db->purge());
    db.reset();
    db = dbtest::open(path, "");
    EXPECT_EQ(names(), (std::vector<std::string>{"r1", "r3", "r4", "r7", "r8", "r9", "r11"}));
}

// Marks the first and last records, then every record. The second purge leaves none, and the
// current number falls back to 0.
TEST_F(Records, PurgeOfTheFirstAndTheLastRecordsAndOfEveryRecord) {
    fill(4);
    db->go_to(1);
    ASSERT_TRUE(db->delete_current());
    db->go_to(4);
    ASSERT_TRUE(db->delete_current());
    ASSERT_TRUE(db->purge());
    EXPECT_EQ(names(), (std::vector<std::string>{"r2", "r3"}));
    ASSERT_TRUE(db->delete_where([](const engine::RecordView&) { return true; }));
    ASSERT_TRUE(db->purge());
    EXPECT_EQ(db->record_count().value(), 0);
    EXPECT_EQ(db->current_record_number().value(), 0);
    ASSERT_TRUE(db->add_record(mixed_row("again", 1)));
    EXPECT_EQ(db->current_record_number().value(), 1);
}

// Many additions, deletions and purges in a fixed pseudo-random order,
// checked against a plain list after every purge and at the end, also after
// reopening the file.
TEST_F(Records, NumberingStaysRightThroughManyPurges) {
    // A plain list of what the file should hold, in record order. It is changed in step with every
    // call on the database.
    std::vector<std::pair<int, bool>> model;  // value, marked
    uint32_t seed = 12345;
    // uint32_t arithmetic wraps modulo 2^32. The shift drops the low bits, which repeat quickly in
    // a generator of this kind. The fixed seed makes every run take the same steps, so a failure
    // repeats at the same step.
    const auto next = [&](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    // An ASSERT that fails inside this void lambda returns from the lambda only. The test is still
    // marked failed.
    const auto check = [&](const char* when, int step) {
        ASSERT_EQ(db->record_count().value(), static_cast<int>(model.size())) << when << " " << step;
        for (std::size_t i = 0; i < model.size(); ++i) {
            db->go_to(static_cast<int>(i) + 1);
            ASSERT_EQ(db->read_integer(2).value(), model[i].first) << when << " " << step << " record " << i + 1;
            ASSERT_EQ(db->is_deleted().value(), model[i].second) << when << " " << step << " record " << i + 1;
        }
    };
    int value = 0;
    for (int step = 0; step < 400; ++step) {
        // 0-49 adds a record, 50-79 marks one, 80-96 purges, 97 removes all and 98-99 rewrites an
        // age. With no records, a mark draw falls through to a purge.
        const uint32_t op = next(100);
        if (op < 50) {
            // value only grows, both here and at the rewrite below, so no two ages are ever the
            // same.
            ++value;
            ASSERT_TRUE(db->add_record(mixed_row("v", value)));
            model.push_back({value, false});
            ASSERT_EQ(db->current_record_number().value(), static_cast<int>(model.size()));
        } else if (op < 80 && !model.empty()) {
            // The record to mark is drawn from 1..size. Marking a record that is already marked
            // leaves it marked in both the file and the model.
            const int no = static_cast<int>(next(static_cast<uint32_t>(model.size()))) + 1;
            db->go_to(no);
            ASSERT_TRUE(db->delete_current());
            model[static_cast<std::size_t>(no - 1)].second = true;
        } else if (op < 97) {
            ASSERT_TRUE(db->purge());
            // erase_if drops the marked entries and keeps the order of the rest, as purge does.
            std::erase_if(model, [](const auto& r) { return r.second; });
            check("purge", step);
        } else if (op < 98) {
            ASSERT_TRUE(db->remove_all());
            model.clear();
        } else if (!model.empty()) {
            const int no = static_cast<int>(next(static_cast<uint32_t>(model.size()))) + 1;
            db->go_to(no);
            ++value;
            // The chosen record may be marked. Writing to a marked record is expected to succeed.
            ASSERT_TRUE(db->write(2, int32_t{value}));
            model[static_cast<std::size_t>(no - 1)].first = value;
        }
    }
    check("end", 400);
    db.reset();
    db = dbtest::open(path, "");
    ASSERT_TRUE(db);
    check("reopened", 400);
    // Finding walks the same order.
    if (!model.empty()) {
        // Ages are unique, so a find from the first record must land on the last record, number
        // model.size().
        const int wanted = model.back().first;
        db->go_to_first();
        ASSERT_TRUE(db->find([&](const engine::RecordView& r) { return r.integer(2) == wanted; }).value());
        EXPECT_EQ(db->current_record_number().value(), static_cast<int>(model.size()));
    }
}

TEST_F(Records, DeleteWhereWithNoMatchSucceedsAndMarksNothing) {
    fill(3);
    ASSERT_TRUE(db->delete_where([](const engine::RecordView&) { return false; }));
    ASSERT_TRUE(db->purge());
    EXPECT_EQ(db->record_count().value(), 3);
    // A default-constructed Condition makes delete_where fail.
    EXPECT_FALSE(db->delete_where(engine::Condition()));
}

TEST_F(Records, RemoveAllLeavesNoRecordAndNumberingStartsAgain) {
    fill(5);
    db->go_to(3);
    ASSERT_TRUE(db->delete_current());
    // Removes marked and unmarked records alike.
    ASSERT_TRUE(db->remove_all());
    EXPECT_EQ(db->record_count().value(), 0);
    EXPECT_EQ(db->current_record_number().value(), 0);
    EXPECT_EQ(db->read_text(1).value(), "");
    ASSERT_TRUE(db->add_record(mixed_row("first", 1)));
    EXPECT_EQ(db->current_record_number().value(), 1);
    // The new record 1 carries no mark over from the record 3 that was marked before.
    EXPECT_FALSE(db->is_deleted().value());
    EXPECT_EQ(names(), std::vector<std::string>{"first"});
}

TEST(DatabaseSet, AliasesOpenCloseAndTheCurrentDatabase) {
    dbtest::TempFolder dir;
    for (const char* name : {"a.edb", "b.edb", "c.edb"}) ASSERT_TRUE(Database::create(dir.file(name), dbtest::mixed_layout()));
    engine::DatabaseSet set;
    EXPECT_EQ(set.current(), nullptr);
    // Opening a file under an alias makes it the current database.
    ASSERT_TRUE(set.open(dir.file("a.edb"), "Data1", ""));
    ASSERT_NE(set.current(), nullptr);
    EXPECT_EQ(set.current()->path(), dir.file("a.edb"));  // the opened one becomes current
    ASSERT_TRUE(set.open(dir.file("b.edb"), "数据2", ""));
    EXPECT_EQ(set.current()->path(), dir.file("b.edb"));

    // The same alias or the same file a second time fails.
    EXPECT_FALSE(set.open(dir.file("c.edb"), "DATA1", ""));
    EXPECT_FALSE(set.open(dir.file("a.edb"), "数据3", ""));
    // A file that does not exist fails to open and leaves the current database as it was.
    EXPECT_FALSE(set.open(dir.file("missing.edb"), "数据3", ""));
    EXPECT_EQ(set.current()->path(), dir.file("b.edb"));

    // Without regard to case.
    EXPECT_TRUE(set.set_current("dAtA1"));
    EXPECT_EQ(set.current()->path(), dir.file("a.edb"));
    // get returns the same pointer that current gives for that database.
    EXPECT_EQ(set.get("DATA1"), set.current());
    EXPECT_FALSE(set.set_current("数据9"));
    EXPECT_EQ(set.current()->path(), dir.file("a.edb"));

    // Each database keeps its own current record.
    ASSERT_TRUE(set.current()->add_records({mixed_row("a1", 1), mixed_row("a2", 2), mixed_row("a3", 3)}));
    set.current()->go_to(2);
    ASSERT_TRUE(set.set_current("数据2"));
    ASSERT_TRUE(set.current()->add_record(mixed_row("b1", 1)));
    ASSERT_TRUE(set.set_current("data1"));
    // Database a kept record 2 current while b was current and had a record added.
    EXPECT_EQ(set.current()->current_record_number().value(), 2);

    // Closing another database keeps the current one; closing the current
    // one leaves none current.
    set.close("数据2");
    // A closed alias is no longer known to the set.
    EXPECT_EQ(set.get("数据2"), nullptr);
    EXPECT_NE(set.current(), nullptr);
    set.close("DATA1");
    EXPECT_EQ(set.current(), nullptr);
    EXPECT_FALSE(set.set_current("data1"));
    // A closed file opens again.
    EXPECT_TRUE(set.open(dir.file("a.edb"), "data1", ""));
    set.close_all();
    EXPECT_EQ(set.current(), nullptr);
    EXPECT_EQ(set.get("data1"), nullptr);
}

}  // namespace
