// The eleven database files: their layouts, their creation at start-up with
// the password, their opening under the aliases and the messages of every
// failure, in order.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <thread>

#include "records/records.h"
#include "tests/engine/db_test_support.h"
#include "tests/support/scripted_services.h"
#include "tests/support/open_database.h"

namespace {

using testing_support::EndedAtOnce;
using testing_support::ScriptedServices;

// Reads the whole file as raw bytes so a file can be compared before and after an operation; a
// file that cannot be opened reads as empty.
std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A program folder with the two data folders.
class Databases : public ::testing::Test {
protected:
    // The password variable is cleared so the built-in password applies. mkdtemp replaces the
    // XXXXXX with a unique name, and the two data folders keep their trailing slash because
    // database paths are built by appending the file name to them.
    void SetUp() override {
        ::unsetenv("MERVO_DB_PASSWORD");
        std::string pattern = (std::filesystem::temp_directory_path() / "mervo-records-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        case_data = root + "/病例数据/";
        phrases = root + "/快捷短语/";
        std::filesystem::create_directories(case_data);
        std::filesystem::create_directories(phrases);
    }
    // Every database is closed before the folder is removed, and the environment variable is
    // cleared again so it does not leak into other tests.
    void TearDown() override {
        engine::databases().close_all();
        ::unsetenv("MERVO_DB_PASSWORD");
        std::filesystem::remove_all(root);
    }
    // index follows the order of records::database_files(): 0 is the first case data file, 2 is
    // the physician file, and 3 to 10 are the phrase files.
    std::string path_of(std::size_t index) const {
        return records::database_path(records::database_files()[index], case_data, phrases);
    }
    // Runs a routine that is expected to end the program after one message.
    void expect_end_with(void (*routine)(const std::string&, const std::string&), const std::string& message) {
        // The routine must throw EndedAtOnce after exactly one box that shows the message, has the
        // title 错误, the error icon and only an Ok button.
        EXPECT_THROW(routine(case_data, phrases), EndedAtOnce) << message;
        ASSERT_EQ(services.boxes.size(), 1u) << message;
        EXPECT_EQ(services.boxes[0].text.toStdString(), message);
        EXPECT_EQ(services.boxes[0].title.toStdString(), "错误");
        EXPECT_EQ(services.boxes[0].icon, services::MsgIcon::Error);
        EXPECT_EQ(services.boxes[0].buttons, services::MsgButtons::Ok);
    }

    ScriptedServices services;
    std::string root, case_data, phrases;
};

// Each field is written as name:type, where type is the enum's integer value, and Text fields also
// get /width. A space follows every field, so the expected strings end with a space.
std::string describe(const std::vector<engine::FieldDef>& layout) {
    std::string s;
    for (const engine::FieldDef& f : layout) {
        s += f.name + ":" + std::to_string(static_cast<int>(f.type));
        if (f.type == engine::FieldType::Text) s += "/" + std::to_string(f.width);
        s += " ";
    }
    return s;
}

TEST(RecordLayouts, HoldTheFieldsOfTheFourRecordTypes) {
    EXPECT_EQ(describe(records::patient_layout()),
              "姓名:10/50 性别:3 年龄:3 名族:10/20 婚姻状况:3 手机号:10/20 身份证号:10/30 家庭住址:10/200 "
              "职业:10/50 病例号:10/50 整段:12 ");
    EXPECT_EQ(describe(records::case_record_layout()),
              "诊疗号:10/200 主诉:12 现病史:12 体格检查:12 既往史:12 诊断:12 治疗原则:12 处方处置:12 "
              "医生批注:12 备注:12 诊疗医师:10/200 就诊日期:8 病例号:10/100 年龄:3 ");
    EXPECT_EQ(describe(records::physician_layout()),
              "姓名:10/20 性别:3 手机号:10/20 工号:10/20 身份证号:10/20 特长:10/510 ");
    EXPECT_EQ(describe(records::phrase_layout()), "id:3 部位:3 短语:12 ");

    // The field numbers name the same fields.
    EXPECT_EQ(records::patient_layout()[records::patient::整段 - 1].name, "整段");
    EXPECT_EQ(records::patient_layout()[records::patient::病例号 - 1].name, "病例号");
    EXPECT_EQ(records::case_record_layout()[records::case_record::就诊日期 - 1].name, "就诊日期");
    EXPECT_EQ(records::case_record_layout()[records::case_record::年龄 - 1].name, "年龄");
    EXPECT_EQ(records::physician_layout()[records::physician::特长 - 1].name, "特长");
    EXPECT_EQ(records::phrase_layout()[records::phrase::短语 - 1].name, "短语");
    // field_count equals the number of fields in the layout.
    EXPECT_EQ(records::patient_layout().size(), static_cast<std::size_t>(records::patient::field_count));
    EXPECT_EQ(records::case_record_layout().size(), static_cast<std::size_t>(records::case_record::field_count));
}

TEST(RecordLayouts, PhraseKindsAliasesAndFiles) {
    const auto& files = records::database_files();
    ASSERT_EQ(files.size(), 11u);
    EXPECT_EQ(std::string(files[0].file_name), "个人信息.edb");
    EXPECT_EQ(std::string(files[2].alias), "数据3");
    // Phrase kind k lives at files[k + 2]: kind 1 is the fourth file and kind 8 the eleventh,
    // alias 数据11. Each phrase file sits in the phrases folder.
    for (int kind = 1; kind <= records::phrase_kind_count; ++kind) {
        const auto& file = files[static_cast<std::size_t>(kind + 2)];
        EXPECT_EQ(records::phrase_alias(kind), file.alias);
        EXPECT_EQ(records::phrase_file_name(kind), file.file_name);
        EXPECT_EQ(file.folder, records::Folder::Phrases);
    }
    EXPECT_EQ(records::phrase_alias(8), "数据11");
    EXPECT_EQ(records::phrase_file_name(7), "处方.edb");
    EXPECT_EQ(records::phrase_open_failure_message(1), "快捷短语主诉数据库未找到，无法添加快捷短语。");
    // Kinds 0 and 9 fall outside 1 to phrase_kind_count and give an empty name.
    EXPECT_EQ(records::phrase_kind_name(0), "");
    EXPECT_EQ(records::phrase_kind_name(9), "");
}

TEST(DatabasePasswordSetting, IsTheBuiltInValueUnlessTheEnvironmentGivesOne) {
    ::unsetenv("MERVO_DB_PASSWORD");
    const std::string builtin = records::database_password();
    // Only the built-in password's length is checked, 29 bytes; an empty variable counts as unset,
    // and any other value replaces it.
    EXPECT_EQ(builtin.size(), 29u);
    ::setenv("MERVO_DB_PASSWORD", "", 1);
    EXPECT_EQ(records::database_password(), builtin);
    ::setenv("MERVO_DB_PASSWORD", "本机的密码", 1);
    EXPECT_EQ(records::database_password(), "本机的密码");
    ::unsetenv("MERVO_DB_PASSWORD");
}

TEST_F(Databases, EmptyFoldersGetAllElevenFilesWithThePasswordAndAllOpen) {
    records::create_missing_databases(case_data, phrases);
    EXPECT_TRUE(services.boxes.empty());
    // Creation leaves no database open, so none is current afterwards.
    EXPECT_EQ(engine::databases().current(), nullptr);  // none left open
    for (std::size_t i = 0; i < 11; ++i) {
        const auto& file = records::database_files()[i];
        ASSERT_TRUE(std::filesystem::is_regular_file(path_of(i))) << file.file_name;
        // Each new file refuses a wrong password and opens with the configured one, with the
        // layout's field count and no records.
        EXPECT_FALSE(testing_support::open_database(path_of(i), "wrong password")) << file.file_name;
        auto db = testing_support::open_database(path_of(i), records::database_password());
        ASSERT_TRUE(db) << file.file_name;
        EXPECT_EQ(db->fields().size(), file.layout().size());
        EXPECT_EQ(db->record_count().value(), 0);
    }

    records::open_all_databases(case_data, phrases);
    EXPECT_TRUE(services.boxes.empty());
    for (const auto& file : records::database_files()) {
        engine::Database* db = engine::databases().get(file.alias);
        ASSERT_NE(db, nullptr) << file.alias;
        EXPECT_EQ(db->fields().size(), file.layout().size()) << file.alias;
    }
    ASSERT_NE(engine::databases().current(), nullptr);
    // Opening goes through the files in order and leaves the last one, the 数据11 phrase file,
    // current.
    EXPECT_EQ(engine::databases().current(), engine::databases().get("数据11"));

    // A 60-byte name in 姓名 reads back as its first 50 bytes.
    ASSERT_TRUE(engine::databases().set_current(records::patients_alias));
    engine::Database* patients = engine::databases().current();
    const std::string name(60, 'z');
    std::vector<engine::Value> values;
    for (const auto& f : records::patient_layout()) {
        // Integer fields get 0 and every other field an empty string, matching the types the
        // layout expects.
        if (f.type == engine::FieldType::Integer) values.emplace_back(int32_t{0});
        else values.emplace_back(std::string());
    }
    values[records::patient::姓名 - 1] = name;
    ASSERT_TRUE(patients->add_record(values));
    // 姓名 is a Text field 50 wide, so the 60-byte name is stored cut to its first 50 bytes.
    EXPECT_EQ(patients->read_text(records::patient::姓名).value(), name.substr(0, 50));
}

TEST_F(Databases, OnlyMissingFilesAreCreatedAndExistingRecordsStay) {
    records::create_missing_databases(case_data, phrases);
    records::open_all_databases(case_data, phrases);
    ASSERT_TRUE(engine::databases().set_current("数据1"));
    std::vector<engine::Value> patient(records::patient_layout().size(), engine::Value(std::string()));
    // Positions 1, 2 and 4 are the layout's Integer fields (性别, 年龄, 婚姻状况); every other position
    // stays an empty string.
    for (int i : {1, 2, 4}) patient[static_cast<std::size_t>(i)] = int32_t{0};
    patient[0] = std::string("张三");
    ASSERT_TRUE(engine::databases().current()->add_record(patient));
    engine::databases().close_all();
    // The physician file's bytes are kept so the test can prove the second start does not rewrite
    // an existing file.
    const std::string physicians_before = read_bytes(path_of(2));
    std::filesystem::remove(path_of(1));  // 病例信息.edb

    records::create_missing_databases(case_data, phrases);
    records::open_all_databases(case_data, phrases);
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_EQ(read_bytes(path_of(2)), physicians_before);
    EXPECT_EQ(engine::databases().get("数据1")->record_count().value(), 1);
    EXPECT_EQ(engine::databases().get("数据2")->record_count().value(), 0);
    // Only the removed case record file is made again, empty and with its 14 fields, while the
    // patient record added earlier survives.
    EXPECT_EQ(engine::databases().get("数据2")->fields().size(), 14u);
}

TEST_F(Databases, AFolderInPlaceOfTheFileIsSkippedAndTheOpeningEndsTheProgram) {
    // A folder holding the file's name counts as present, so creation skips it. Opening then fails
    // on the first file, and nothing after it is opened.
    std::filesystem::create_directory(path_of(0));  // 个人信息.edb
    records::create_missing_databases(case_data, phrases);
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_TRUE(std::filesystem::is_directory(path_of(0)));
    expect_end_with(&records::open_all_databases, "个人数据库打开失败。");
    EXPECT_EQ(engine::databases().get("数据2"), nullptr);  // nothing after it was opened
}

// Each file in turn carries another password (a file of another
// installation): its own message ends the program, the files before it stay
// open, the file is left unchanged.
TEST_F(Databases, AFileWithAnotherPasswordEndsTheOpeningWithItsMessage) {
    records::create_missing_databases(case_data, phrases);
    const std::vector<std::string> messages = {
        "个人数据库打开失败。",
        "病例数据库打开失败。",
        "医师数据库打开失败。",
        "快捷短语主诉数据库未找到，无法添加快捷短语。",
        "快捷短语现病史数据库未找到，无法添加快捷短语。",
        "快捷短语体格检查数据库未找到，无法添加快捷短语。",
        "快捷短语既往史数据库未找到，无法添加快捷短语。",
        "快捷短语诊断数据库未找到，无法添加快捷短语。",
        "快捷短语治疗原则数据库未找到，无法添加快捷短语。",
        "快捷短语处方数据库未找到，无法添加快捷短语。",
        "快捷短语备注数据库未找到，无法添加快捷短语。",
    };
    for (std::size_t i = 0; i < 11; ++i) {
        const std::string path = path_of(i);
        {
            auto db = testing_support::open_database(path, records::database_password());
            ASSERT_TRUE(db && db->set_password("another installation"));
        }
        const std::string bytes = read_bytes(path);
        services.boxes.clear();
        // The file's own message is followed by \r\n and the password mismatch cause, and the
        // failed opening leaves the file's bytes untouched.
        expect_end_with(&records::open_all_databases, messages[i] + "\r\n数据库密码不符。");
        EXPECT_EQ(read_bytes(path), bytes);
        const auto& files = records::database_files();
        for (std::size_t j = 0; j < 11; ++j)
            EXPECT_EQ(engine::databases().get(files[j].alias) != nullptr, j < i) << i << " " << j;
        engine::databases().close_all();
        // The original password is restored so the next round fails only on file i + 1.
        auto db = testing_support::open_database(path, "another installation");
        ASSERT_TRUE(db && db->set_password(records::database_password()));
    }
}

// Each file in turn cannot be created (a dangling link holds its name): its
// creation message ends the program; the files before it stay created.
TEST_F(Databases, AFailedCreationShowsThatFilesMessage) {
    const std::vector<std::string> messages = {
        "个人信息数据库创建失败。\r\n请联系开发者处理。", "病例数据库创建失败。\r\n请联系开发者处理。",
        "错误码：7\r\n请联系开发者处理。",                 "主诉数据库创建失败。\r\n请联系开发者处理。",
        "现病史数据库创建失败。\r\n请联系开发者处理。",   "体格检查数据库创建失败。\r\n请联系开发者处理。",
        "既往史数据库创建失败。\r\n请联系开发者处理。",   "诊断数据库创建失败。\r\n请联系开发者处理。",
        "治疗原则数据库创建失败。\r\n请联系开发者处理。", "处方数据库创建失败。\r\n请联系开发者处理。",
        "备注数据库创建失败。\r\n请联系开发者处理。",
    };
    for (std::size_t i = 0; i < 11; ++i) {
        // A link pointing to "nowhere" dangles: the name is taken, yet is_regular_file reports
        // false, so creation fails with "already exists" as the cause.
        ASSERT_EQ(::symlink("nowhere", path_of(i).c_str()), 0);
        services.boxes.clear();
        expect_end_with(&records::create_missing_databases, messages[i] + "\r\n文件已存在。");
        for (std::size_t j = 0; j < 11; ++j)
            EXPECT_EQ(std::filesystem::is_regular_file(path_of(j)), j < i) << i << " " << j;
        EXPECT_EQ(engine::databases().current(), nullptr);
        std::filesystem::remove(path_of(i));  // the next run creates this one
    }
}

TEST_F(Databases, AMissingFolderFailsTheCreationOfItsFirstFile) {
    // Without the phrases folder, the three case data files are created and the first phrase file
    // fails, with "file does not exist" as the cause.
    std::filesystem::remove_all(phrases);
    expect_end_with(&records::create_missing_databases, "主诉数据库创建失败。\r\n请联系开发者处理。\r\n文件不存在。");
    EXPECT_TRUE(std::filesystem::is_regular_file(path_of(2)));
}

// The first opening of a new file fails when its alias is taken already.
TEST_F(Databases, AFailedFirstOpeningShowsTheRecordLabelMessage) {
    const std::vector<std::pair<std::size_t, std::string>> cases = {
        {0, "个人信息数据库首次打开失败。"}, {2, "医师信息数据库首次打开失败。"}, {3, "主诉信息数据库首次打开失败。"}};
    // Each round starts from empty folders and opens another file under the alias of the file at
    // index, so the new file's first opening cannot take that alias.
    for (const auto& [index, message] : cases) {
        std::filesystem::remove_all(case_data);
        std::filesystem::remove_all(phrases);
        std::filesystem::create_directories(case_data);
        std::filesystem::create_directories(phrases);
        const std::string other = root + "/other.edb";
        std::filesystem::remove(other);
        ASSERT_TRUE(engine::Database::create(other, records::phrase_layout()));
        // The other file is opened with an empty password, and only its alias matters here.
        ASSERT_TRUE(engine::databases().open(other, records::database_files()[index].alias, ""));
        services.boxes.clear();
        expect_end_with(&records::create_missing_databases, message);
        EXPECT_TRUE(std::filesystem::is_regular_file(path_of(index)));  // created, it stays
        engine::databases().close_all();
    }
}

TEST_F(Databases, AfterOpeningTheCurrentDatabaseIsTheLastPhraseFile) {
    records::create_missing_databases(case_data, phrases);
    records::open_all_databases(case_data, phrases);
    // Another database is made current before closing, to show that the next opening still ends on
    // 数据11.
    ASSERT_TRUE(engine::databases().set_current("数据2"));
    engine::databases().close_all();
    records::open_all_databases(case_data, phrases);
    EXPECT_EQ(engine::databases().current(), engine::databases().get("数据11"));
    EXPECT_EQ(engine::databases().current()->path(), phrases + "备注.edb");
}

// Starts the first-start helper on the two folders; its process id.
pid_t start_first_start(const std::string& case_data, const std::string& phrases) {
    // The child runs the helper named by RECORDS_FIRST_START with the two folders as arguments; if
    // exec fails it leaves with _exit(127), so it never runs the parent's test code or exit
    // handlers.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(RECORDS_FIRST_START, RECORDS_FIRST_START, case_data.c_str(), phrases.c_str(), nullptr);
        ::_exit(127);
    }
    return pid;
}

int wait_for_process(pid_t pid) {
    int status = 0;
    // Waiting is retried when a signal interrupts it; the raw status is returned, and 0 means a
    // normal exit with code 0.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Lists only the entry names directly inside the folder, without recursion.
std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// A first start killed at any moment, and the next start: every database file
// requires the password, and the folders hold nothing but the database files.
TEST_F(Databases, AFirstStartKilledAtAnyMomentLeavesNoFileWithoutItsPasswordAndNoTemporaryFile) {
    std::set<std::string> case_names, phrase_names;
    for (const auto& file : records::database_files())
        (file.folder == records::Folder::CaseData ? case_names : phrase_names).insert(file.file_name);
    // How long a whole first start takes on this machine, process start included.
    const auto start = std::chrono::steady_clock::now();
    // One uninterrupted run times a full first start, process start included, and must exit with
    // status 0.
    ASSERT_EQ(wait_for_process(start_first_start(case_data, phrases)), 0);
    const auto whole = std::chrono::steady_clock::now() - start;
    // A fixed seed makes the twelve kill moments the same on every run.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    for (int round = 0; round < 12; ++round) {
        std::filesystem::remove_all(case_data);
        std::filesystem::remove_all(phrases);
        std::filesystem::create_directories(case_data);
        std::filesystem::create_directories(phrases);
        const pid_t pid = start_first_start(case_data, phrases);
        // The helper is killed after a random fraction of the measured duration, so rounds cut it
        // off at different stages of creation.
        std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(whole * fraction(random)));
        ::kill(pid, SIGKILL);
        wait_for_process(pid);

        // The next start must finish without a message, leave only the database file names in each
        // folder, and every file must refuse a wrong password.
        records::create_missing_databases(case_data, phrases);
        ASSERT_TRUE(services.boxes.empty()) << "round " << round;
        ASSERT_EQ(names_in(case_data), case_names) << "round " << round;
        ASSERT_EQ(names_in(phrases), phrase_names) << "round " << round;
        for (std::size_t i = 0; i < 11; ++i)
            ASSERT_FALSE(testing_support::open_database(path_of(i), "wrong")) << "round " << round << " " << path_of(i);
    }
}

// Leftovers of creations whose process is gone are removed at the start; a
// creation running in this process keeps its file, other names stay.
TEST_F(Databases, TheStartRemovesTemporaryFilesOfCreationsCutOff) {
    // The forked child exits at once, which gives the pid of a process that no longer exists.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    wait_for_process(gone);
    const std::string dead = ".个人信息.edb.tmp-" + std::to_string(gone) + "-0";
    const std::string mine = ".个人信息.edb.tmp-" + std::to_string(::getpid()) + "-7";
    for (const std::string& name : {dead, mine, std::string(".个人信息.edb.tmp-x"), std::string("笔记.txt")})
        std::ofstream(case_data + name) << "x";
    std::ofstream(phrases + ".主诉.edb.tmp-" + std::to_string(gone) + "-3") << "x";
    records::create_missing_databases(case_data, phrases);
    EXPECT_TRUE(services.boxes.empty());
    // An unrelated file such as 笔记.txt is also kept; the phrases folder's leftover from the gone
    // pid is removed as well.
    std::set<std::string> expected = {mine, ".个人信息.edb.tmp-x", "笔记.txt"};
    for (const auto& file : records::database_files())
        if (file.folder == records::Folder::CaseData) expected.insert(file.file_name);
    EXPECT_EQ(names_in(case_data), expected);
    EXPECT_FALSE(std::filesystem::exists(phrases + ".主诉.edb.tmp-" + std::to_string(gone) + "-3"));
}

// A file left without its password by an earlier version gets it at the next
// opening; from then on only the password opens it.
TEST_F(Databases, AFileWithoutPasswordGetsItWhenOpened) {
    records::create_missing_databases(case_data, phrases);
    std::filesystem::remove(path_of(1));
    // The case record file is created again without a password, so any password opens it.
    ASSERT_TRUE(engine::Database::create(path_of(1), records::case_record_layout()));
    ASSERT_TRUE(testing_support::open_database(path_of(1), "any"));
    records::open_all_databases(case_data, phrases);
    EXPECT_TRUE(services.boxes.empty());
    engine::databases().close_all();
    // After one opening the file refuses "any" and opens only with the configured password.
    EXPECT_FALSE(testing_support::open_database(path_of(1), "any"));
    EXPECT_TRUE(testing_support::open_database(path_of(1), records::database_password()));
}

// A database that this user can only read (the file, or its folder) ends the
// opening with that file's message and the cause, as a user other than root
// sees it: a read-only file is not to be taken for a missing one.
TEST_F(Databases, AFileThisUserCannotWriteEndsTheOpeningWithItsMessage) {
    records::create_missing_databases(case_data, phrases);
    // Permissions are set so that another user can read and enter every folder and read every
    // file, but write nothing.
    for (const std::string& folder : {root, case_data, phrases}) dbtest::give(folder, 0755);
    for (std::size_t i = 0; i < 11; ++i) dbtest::give(path_of(i), 0644);
    // What the opening shows as that user; "" when it opens all without a message.
    const auto shown = [&](const std::string& expected) {
        return dbtest::holds_as_other_user([&] {
            try {
                records::open_all_databases(case_data, phrases);
            } catch (const EndedAtOnce&) {
                return services.boxes.size() == 1 && services.boxes[0].text.toStdString() == expected;
            }
            return expected.empty() && services.boxes.empty();
        });
    };
    EXPECT_TRUE(shown(""));
    // A read-only case record file fails its opening with the read-only cause, not with "file does
    // not exist".
    dbtest::give(path_of(1), 0444);
    const std::string read_only = "\r\n文件或其所在文件夹只读，没有写入权限。";
    EXPECT_TRUE(shown("病例数据库打开失败。" + read_only));
    dbtest::give(path_of(1), 0644);
    // A read-only phrases folder makes the first phrase file the first to fail, with the same
    // read-only cause.
    dbtest::give(phrases, 0555);
    EXPECT_TRUE(shown("快捷短语主诉数据库未找到，无法添加快捷短语。" + read_only));
    dbtest::give(phrases, 0755);
    // A missing file is told apart from a read-only one.
    std::filesystem::remove(path_of(0));
    // Removing the first file gives its message with "file does not exist", so a missing file is
    // told apart from a read-only one.
    EXPECT_TRUE(shown("个人数据库打开失败。\r\n文件不存在。"));
}

}  // namespace
