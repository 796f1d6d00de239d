// Creating and opening database files: layouts, bad files, files this user
// cannot write, the password and the rule that a file is open at most once in
// the process.
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

#include "db_test_support.h"

namespace {

using dbtest::TempFolder;
using engine::Database;
using engine::FieldDef;
using engine::FieldType;

TEST(CreateDatabase, RejectsInvalidLayouts) {
    TempFolder dir;
    const std::vector<std::vector<FieldDef>> layouts = {
        {},
        {{"a", static_cast<FieldType>(0), 20}},
        {{"a", static_cast<FieldType>(4), 20}},
        {{"a", static_cast<FieldType>(9), 20}},
        {{"a", static_cast<FieldType>(11), 20}},
        {{"a", static_cast<FieldType>(13), 20}},
        {{"a", FieldType::Text, 0}},
        {{"a", FieldType::Text, -3}},
        {{"a", FieldType::Text, 1025}},
        {{"a", FieldType::Integer, 20}, {"", FieldType::Memo, 20}},
    };
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        const std::string path = dir.file("bad" + std::to_string(i) + ".edb");
        EXPECT_FALSE(Database::create(path, layouts[i])) << "layout " << i;
        // A refused layout must leave no file behind, so creation checks the layout before
        // anything is written to the path.
        EXPECT_FALSE(std::filesystem::exists(path)) << "layout " << i;
    }
}

TEST(CreateDatabase, KeepsTheLayoutWithItsTypesAndWidths) {
    TempFolder dir;
    const std::vector<FieldDef> layout = {{"整数", FieldType::Integer, 20},
                                          {"日期", FieldType::DateTime, 20},
                                          {"窄", FieldType::Text, 1},
                                          {"宽", FieldType::Text, 1024},
                                          {"备注", FieldType::Memo, 20}};
    const std::string path = dir.file("个人信息.edb");
    ASSERT_TRUE(Database::create(path, layout));
    // A file created without a password opens with any password, so "any" is accepted here.
    auto db = dbtest::open(path, "any");
    ASSERT_TRUE(db);
    ASSERT_EQ(db->fields().size(), layout.size());
    for (std::size_t i = 0; i < layout.size(); ++i) {
        EXPECT_EQ(db->fields()[i].name, layout[i].name);
        EXPECT_EQ(db->fields()[i].type, layout[i].type);
        if (layout[i].type == FieldType::Text) {
            // Only text fields have their width compared; the width of 20 given to the other types
            // is not checked.
            EXPECT_EQ(db->fields()[i].width, layout[i].width);
        }
    }
    EXPECT_EQ(db->record_count().value(), 0);
    // A new file has no records, and its current record number is 0.
    EXPECT_EQ(db->current_record_number().value(), 0);
    // The database is closed before the folder is listed, so the check sees what remains after
    // closing, not what exists while the file is open.
    db.reset();
    // Nothing but the file is left in the folder.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"个人信息.edb"});
}

TEST(CreateDatabase, FailsWhenSomethingExistsAtThePathOrTheFolderIsMissing) {
    TempFolder dir;
    const std::string file = dir.file("file.edb");
    dbtest::write_bytes(file, "not mine");
    std::filesystem::create_directory(dir.file("folder.edb"));
    ASSERT_EQ(::symlink("nowhere.edb", dir.file("link.edb").c_str()), 0);

    for (const char* name : {"file.edb", "folder.edb", "link.edb", "missing/x.edb"})
        EXPECT_FALSE(Database::create(dir.file(name), dbtest::mixed_layout())) << name;
    EXPECT_EQ(dbtest::read_bytes(file), "not mine");
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere.edb")));
}

// Files that do not open, each failing cleanly.
TEST(OpenDatabase, FailsOnFilesThatAreNotWholeDatabasesOfThisEngine) {
    TempFolder dir;
    std::filesystem::create_directory(dir.file("folder.edb"));
    dbtest::write_bytes(dir.file("text.edb"), "这不是数据库 just some text\n");
    dbtest::write_bytes(dir.file("empty.edb"), "");

    // An SQLite file of some other program.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file("other.edb").c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);

    // A file of this engine that lost its end, and one whose header is damaged.
    const std::string whole = dir.file("whole.edb");
    ASSERT_TRUE(Database::create(whole, dbtest::mixed_layout()));
    {
        auto db = dbtest::open(whole, "");
        ASSERT_TRUE(db);
        std::vector<std::vector<engine::Value>> rows;
        for (int i = 0; i < 300; ++i) rows.push_back(dbtest::mixed_row("张三", i, {}, std::string(500, 'x')));
        // 300 rows with 500-byte memos make the file larger than 100000 bytes, so halving it is
        // sure to cut off stored data and not just empty space.
        ASSERT_TRUE(db->add_records(rows));
    }
    const std::string bytes = dbtest::read_bytes(whole);
    ASSERT_GT(bytes.size(), 100000u);
    dbtest::write_bytes(dir.file("truncated.edb"), bytes.substr(0, bytes.size() / 2));
    std::string damaged = bytes;
    // The replacement text is exactly 16 bytes, so only the start of the header changes and the
    // file keeps its size.
    damaged.replace(0, 16, "garbage garbage!");
    dbtest::write_bytes(dir.file("damaged.edb"), damaged);

    for (const char* name :
         {"missing.edb", "folder.edb", "text.edb", "empty.edb", "other.edb", "truncated.edb", "damaged.edb"}) {
        const std::string path = dir.file(name);
        // Folders and missing paths get an empty snapshot; only regular files have their bytes
        // compared after the failed open.
        const std::string before = std::filesystem::is_regular_file(path) ? dbtest::read_bytes(path) : "";
        EXPECT_FALSE(dbtest::open(path, "")) << name;
        if (std::filesystem::is_regular_file(path)) {
            EXPECT_EQ(dbtest::read_bytes(path), before) << name;
        }
    }
    // A failed open of a missing path must not create the file.
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.edb")));
    // The intact original still opens, so the failures above come from the damaged copies and not
    // from the engine.
    EXPECT_TRUE(dbtest::open(whole, ""));
}

TEST(OpenDatabase, FailsWhileTheSameFileIsOpenInTheProcessUnderAnyName) {
    TempFolder dir;
    const std::string path = dir.file("备注.edb");
    ASSERT_TRUE(Database::create(path, dbtest::mixed_layout()));
    ASSERT_EQ(::symlink(path.c_str(), dir.file("link.edb").c_str()), 0);
    std::filesystem::create_hard_link(path, dir.file("hard.edb"));

    auto first = dbtest::open(path, "");
    ASSERT_TRUE(first);
    // While the file is open, every other way of naming it is refused: the same path, a path with
    // "./" or "//", a symbolic link and a hard link. This means identity is decided by the file
    // itself, not by the path text.
    for (const std::string& other :
         {path, dir.path() + "/./备注.edb", dir.path() + "//备注.edb", dir.file("link.edb"), dir.file("hard.edb")})
        EXPECT_FALSE(dbtest::open(other, "")) << other;
    first.reset();
    // Once the first handle is closed, the file opens again, here through the link.
    EXPECT_TRUE(dbtest::open(dir.file("link.edb"), ""));
}

TEST(DatabasePassword, OnlyTheSetPasswordOpensAndAFailedOpenLeavesTheFileAlone) {
    TempFolder dir;
    const std::string path = dir.file("个人信息.edb");
    const std::string password = "mervo#Korvath-Dovik@2017casee";
    ASSERT_TRUE(Database::create(path, dbtest::mixed_layout()));
    {
        auto db = dbtest::open(path, "whatever");  // no password yet: any opens
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->add_record(dbtest::mixed_row("李四", 40)));
        ASSERT_TRUE(db->set_password(password));
    }
    const std::string stored = dbtest::read_bytes(path);
    // The file's bytes must not contain the password text itself.
    EXPECT_EQ(stored.find(password), std::string::npos) << "the password itself is stored";

    // Refused passwords: empty, the one that worked before a password was set, a prefix one
    // character short, and the password with one extra character. Each failed open must leave the
    // file's bytes unchanged.
    for (const std::string& wrong : {std::string(), std::string("whatever"), password.substr(0, 28), password + "x"}) {
        EXPECT_FALSE(dbtest::open(path, wrong)) << wrong;
        EXPECT_EQ(dbtest::read_bytes(path), stored) << wrong;
    }
    auto db = dbtest::open(path, password);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->read_text(1).value(), "李四");

    // A new password replaces the old one from the next opening on.
    ASSERT_TRUE(db->set_password("另一个密码"));
    db.reset();
    // Only the password set last opens the file after it is closed.
    EXPECT_FALSE(dbtest::open(path, password));
    EXPECT_TRUE(dbtest::open(path, "另一个密码"));
}

TEST(DatabasePassword, TheSameFilesWithTheSamePasswordGetDifferentVerifiers) {
    // A random salt: two files with one password do not share their bytes.
    TempFolder dir;
    std::string first, second;
    for (const char* name : {"a.edb", "b.edb"}) {
        ASSERT_TRUE(Database::create(dir.file(name), dbtest::mixed_layout()));
        auto db = dbtest::open(dir.file(name), "");
        ASSERT_TRUE(db && db->set_password("pw"));
    }
    sqlite3* raw = nullptr;
    // Each pair holds a file name and the string that receives that file's stored verifier, which
    // is read straight from the edb_meta table through SQLite in read-only mode.
    for (auto [name, out] : {std::pair{"a.edb", &first}, std::pair{"b.edb", &second}}) {
        ASSERT_EQ(sqlite3_open_v2(dir.file(name).c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT value FROM edb_meta WHERE key='verifier'", -1, &st, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        *out = std::string(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                           static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(raw);
    }
    // The verifier is 32 bytes, and it differs between two files that have the same password.
    EXPECT_EQ(first.size(), 32u);
    EXPECT_NE(first, second);
}

// A file this user can only read, or one in a folder where the user cannot
// make the journal, is refused at opening (not at its first write), and stays
// as it was.
TEST(OpenDatabase, AFileThisUserCannotWriteIsRefused) {
    TempFolder dir;
    dbtest::give(dir.path(), 0755);
    const std::string writable = dir.file("writable");
    const std::string locked = dir.file("locked");
    std::filesystem::create_directory(writable);
    std::filesystem::create_directory(locked);
    const std::string fine = writable + "/个人信息.edb";
    const std::string read_only = writable + "/病例信息.edb";
    const std::string in_locked = locked + "/医师信息.edb";
    for (const std::string& path : {fine, read_only, in_locked}) {
        ASSERT_TRUE(Database::create(path, dbtest::mixed_layout()));
        dbtest::give(path, 0644);
    }
    // The file can be read but not written by the other user.
    dbtest::give(read_only, 0444);
    dbtest::give(writable, 0755);
    // The other user cannot create files in this folder, so the database in it cannot get its
    // journal even though the file itself is writable.
    dbtest::give(locked, 0555);
    const std::string before = dbtest::read_bytes(read_only) + dbtest::read_bytes(in_locked);

    // The control case: the writable file in the writable folder opens and takes a write, which
    // shows that the two refusals below come from the permissions.
    EXPECT_TRUE(dbtest::holds_as_other_user([&] {
        auto db = dbtest::open(fine, "");
        return db && db->add_record(dbtest::mixed_row("张三", 30));
    }));
    EXPECT_TRUE(dbtest::holds_as_other_user([&] { return !dbtest::open(read_only, ""); }));
    EXPECT_TRUE(dbtest::holds_as_other_user([&] { return !dbtest::open(in_locked, ""); }));
    // Both refused files keep their bytes, so a refused open writes nothing.
    EXPECT_EQ(dbtest::read_bytes(read_only) + dbtest::read_bytes(in_locked), before);
    // Gives the folder write permission back so that removing the temporary folder can delete the
    // file inside it.
    dbtest::give(locked, 0755);
}

}  // namespace
