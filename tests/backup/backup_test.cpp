// The backup step, the daily backups at start and at exit, the after-save
// backup and the start-up checks.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <functional>
#include <set>

#include "main/shell/after_save_backup.h"
#include "main/shell/backup_window.h"
#include "tests/backup/backup_fixture.h"
#include "tests/support/open_database.h"
#include "tests/support/message_box.h"

using testing_support::IsBox;

using backuptest::BackupTest;
using backuptest::folder_contents;
using backuptest::write_file;
using testing_support::EndedAtOnce;

namespace {

// The message that every failed automatic backup shows in these tests.
const QString kFailure = QStringLiteral("自动备份数据失败，请检查设置的自动备份目录是否存在，或重新设置备份目录。");

// Sets the 备份目录 setting to the temporary backup folder before each test.
class Backups : public BackupTest {
protected:
    void SetUp() override {
        BackupTest::SetUp();
        set("备份目录", backups.toStdString());
    }
    // The archive that a backup at the services' clock makes.
    QString expected_archive() const {
        // The name depends on the services' clock, so a test that advances the clock gets a new
        // archive name.
        return QString::fromStdString(shell::backup_archive_name(backups.toStdString(), services.clock));
    }
    // Extracts the archive and compares it with the case folder as it is now.
    void expect_archive_holds_case_folder(const QString& archive) {
        // The extracted archive and the case folder must match file for file and byte for byte.
        QTemporaryDir out;
        archive::ZipUnit zip;
        ASSERT_TRUE(zip.extract(archive.toStdString(), out.path().toStdString()).ok());
        EXPECT_EQ(folder_contents(out.path()), folder_contents(case_folder()));
    }
};

// Trailing zero parts of the time are left out: 14:05:00 drops the seconds, 9:00:00 keeps only the
// hour, and midnight drops the time entirely. 0:00:07 keeps the zero hour and minute because the
// seconds are not zero.
TEST(BackupRules, ArchiveNamesFollowTheDateTimeText) {
    const struct {
        common::DateTime moment;
        const char* name;
    } cases[] = {
        {common::DateTime::from_parts(2026, 3, 6, 14, 5, 30), "/b/mervo病例管理数据2026年3月6日14时5分30秒.zip"},
        {common::DateTime::from_parts(2026, 3, 6, 14, 5, 0), "/b/mervo病例管理数据2026年3月6日14时5分.zip"},
        {common::DateTime::from_parts(2026, 3, 6, 9, 0, 0), "/b/mervo病例管理数据2026年3月6日9时.zip"},
        {common::DateTime::from_parts(2026, 3, 6, 0, 0, 0), "/b/mervo病例管理数据2026年3月6日.zip"},
        {common::DateTime::from_parts(2026, 3, 6, 0, 0, 7), "/b/mervo病例管理数据2026年3月6日0时0分7秒.zip"},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::backup_archive_name("/b", c.moment), c.name);
    // The folder is used unchanged: empty gives a name at "/", a trailing "/" is doubled.
    EXPECT_EQ(shell::backup_archive_name("", cases[2].moment), "/mervo病例管理数据2026年3月6日9时.zip");
    // The folder and the name are joined with one "/" whatever the folder ends with.
    EXPECT_EQ(shell::backup_archive_name("/b/", cases[2].moment), "/b//mervo病例管理数据2026年3月6日9时.zip");
}

// A file in a subfolder must be archived too, and the phrase databases and the settings file must
// stay out.
TEST_F(Backups, TheBackupStepZipsTheCaseFolderOnly) {
    add_patient("张三");
    ASSERT_TRUE(write_file(case_folder() + "sub/附件.txt", "attached"));
    services.clock = common::DateTime::from_parts(2026, 3, 6, 9, 0, 0);
    archive::ZipUnit zip;
    ASSERT_TRUE(shell::make_backup_archive(zip));
    EXPECT_EQ(archives(), QStringList{"mervo病例管理数据2026年3月6日9时.zip"});
    const auto entries = zip.list(expected_archive().toStdString());
    ASSERT_TRUE(entries.ok());
    std::vector<std::string> names;
    for (const auto& e : *entries) names.push_back(e.name);
    // The three case databases at the top; no phrase database, no settings file.
    EXPECT_EQ(names, (std::vector<std::string>{"sub/附件.txt", "个人信息.edb", "医师信息.edb", "病例信息.edb"}));
    expect_archive_holds_case_folder(expected_archive());
    EXPECT_TRUE(services.boxes.empty());
    // Making the archive neither closes nor opens databases.
    EXPECT_EQ(open_database_count(), 11);  // the step opens and closes nothing
}

// The backup does not make a missing backup folder; it fails instead.
TEST_F(Backups, TheBackupStepFailsForAFolderThatIsGone) {
    set("备份目录", (backups + "/gone").toStdString());
    archive::ZipUnit zip;
    EXPECT_FALSE(shell::make_backup_archive(zip));
    EXPECT_FALSE(QFileInfo::exists(backups + "/gone"));
}

TEST(BackupRules, DayKeysRunTheNumbersTogether) {
    // Month and day are written without zero padding, so 6 March 2026 gives "202636".
    EXPECT_EQ(shell::day_key(common::DateTime::from_parts(2026, 3, 6, 9, 30, 0)), "202636");
    // 11 January and 1 November both give "2026111"; the next test relies on this.
    EXPECT_EQ(shell::day_key(common::DateTime::from_parts(2026, 1, 11)), "2026111");
    EXPECT_EQ(shell::day_key(common::DateTime::from_parts(2026, 11, 1, 23, 59, 59)), "2026111");
    EXPECT_EQ(shell::day_key(common::DateTime::from_parts(2026, 12, 31)), "20261231");
}

// The exit backup runs only when the stored day key differs from today's, 备份开关 is "真" and 备份方式 is
// "0". Today here is 6 March 2026, so "202635" runs and "202636" does not.
TEST_F(Backups, TheExitBackupRunsOncePerDayInModeZeroWithTheSwitchOn) {
    const struct {
        const char* last;
        const char* on;
        const char* mode;
        bool runs;
    } cases[] = {
        {"", "真", "0", true},          {"202635", "真", "0", true},  {"202636", "真", "0", false},
        {"", "假", "0", false},         {"", "", "0", false},         {"", "真", "1", false},
        {"", "真", "2", false},         {"", "真", "", false},
    };
    // Each case starts with no archives and closed databases, as at exit, and reopens them
    // afterwards for the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.last) + "/" + c.on + "/" + c.mode);
        for (const QString& f : archives()) QFile::remove(backups + "/" + f);
        set("今日备份", c.last);
        set("备份开关", c.on);
        set("备份方式", c.mode);
        shell::close_databases_for_backup();
        shell::run_exit_backup();
        EXPECT_EQ(archives().size(), c.runs ? 1 : 0);
        EXPECT_EQ(setting("今日备份"), c.runs ? "202636" : c.last);
        EXPECT_EQ(open_database_count(), 0);  // never reopened at exit
        EXPECT_TRUE(services.boxes.empty());
        records::open_all_databases(frame::app().case_data_folder, frame::app().phrase_folder);
    }
}

// The stored key matches the key of the clock's date, so the backup counts as done already.
TEST_F(Backups, TheSameDayKeyOfTwoDatesKeepsTheSecondFromBackingUp) {
    set("今日备份", "2026111");  // written on 11 January 2026
    set("备份开关", "真");
    set("备份方式", "0");
    services.clock = common::DateTime::from_parts(2026, 11, 1, 18, 0, 0);
    shell::run_exit_backup();
    EXPECT_TRUE(archives().isEmpty());
}

// A failed exit backup ends the program, shown here by EndedAtOnce being thrown, after an error
// box. The day key stays empty, so the next exit tries again.
TEST_F(Backups, AFailedExitBackupEndsWithoutTheDayKey) {
    set("备份目录", (backups + "/gone").toStdString());
    set("备份开关", "真");
    set("备份方式", "0");
    shell::close_databases_for_backup();
    EXPECT_THROW(shell::run_exit_backup(), EndedAtOnce);
    EXPECT_EQ(services.box_texts(), QStringList{kFailure});
    EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("错误"), services::MsgIcon::Error));
    EXPECT_EQ(setting("今日备份"), "");
}

// Running the kExitBackup hook after install_backup_and_restore makes one archive, so the hook
// runs the exit backup.
TEST_F(Backups, TheInstalledExitHookIsTheExitBackup) {
    shell::install_backup_and_restore();
    set("备份开关", "真");
    set("备份方式", "0");
    shell::close_databases_for_backup();
    EXPECT_TRUE(frame::run_hook(frame::hook::kExitBackup));
    EXPECT_EQ(archives().size(), 1);
}

// In mode "1" the start backup closes the databases, makes the archive, opens all 11 again and
// writes today's day key.
TEST_F(Backups, TheStartBackupClosesZipsReopensAndWritesTheDayKey) {
    add_physician("李医生");
    add_patient("张三");
    set("备份开关", "真");
    set("备份方式", "1");
    shell::startup_checks();
    ASSERT_EQ(archives().size(), 1);
    expect_archive_holds_case_folder(expected_archive());
    EXPECT_EQ(open_database_count(), 11);
    EXPECT_EQ(setting("今日备份"), "202636");
    EXPECT_TRUE(services.boxes.empty());

    // Once a day: the second start of the day makes none.
    shell::startup_checks();
    EXPECT_EQ(archives().size(), 1);
    // A mode change empties the day key: the next start backs up again.
    set("今日备份", "");
    // The clock moves to 10:00 so the second archive gets a different name from the 9:00 one,
    // instead of replacing it.
    services.clock = common::DateTime::from_parts(2026, 3, 6, 10, 0, 0);
    shell::run_daily_auto_backup();
    EXPECT_EQ(archives().size(), 2);
}

// Modes "0", "2" and an unknown "x" make no archive at start and leave every database open.
TEST_F(Backups, TheStartBackupRunsOnlyInModeOne) {
    add_physician("李医生");
    set("备份开关", "真");
    for (const char* mode : {"0", "2", "x"}) {
        set("备份方式", mode);
        shell::run_daily_auto_backup();
    }
    EXPECT_TRUE(archives().isEmpty());
    EXPECT_EQ(open_database_count(), 11);
}

// The failure is shown once with the error box, the databases are left open and the day key is not
// written.
TEST_F(Backups, AFailedStartBackupIsShownAndTheStartGoesOnToTryAgainNextTime) {
    // The backup disk is unplugged: the start says so and goes on with the
    // databases open; the day key stays, so the next start tries again.
    add_physician("李医生");
    const QString disk = backups + "/disk";
    set("备份目录", disk.toStdString());
    set("备份开关", "真");
    set("备份方式", "1");
    shell::startup_checks();
    EXPECT_EQ(services.box_texts(), QStringList{kFailure});
    EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("错误"), services::MsgIcon::Error));
    EXPECT_EQ(open_database_count(), 11);
    EXPECT_EQ(setting("今日备份"), "");

    // With the folder back, the next start backs up silently and writes the day key.
    ASSERT_TRUE(QDir().mkpath(disk));  // plugged in again
    services.boxes.clear();
    shell::startup_checks();
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_EQ(QDir(disk).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(setting("今日备份"), "202636");
}

// With no physician on file, one information box is shown before the kPhysicians hook runs. The
// start-up then goes on and still makes its mode "1" archive.
TEST_F(Backups, WithoutAPhysicianTheChecksSaySoAndOpenPhysicianManagement) {
    QStringList steps;
    frame::set_hook(frame::hook::kPhysicians, [&] {
        steps << QStringLiteral("physicians after %1 boxes").arg(services.boxes.size());
    });
    set("备份开关", "真");
    set("备份方式", "1");
    shell::startup_checks();
    EXPECT_EQ(steps, QStringList{"physicians after 1 boxes"});
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text,
              QStringLiteral("系统检查到您上未添加医师，您必须添加1位医师以上才可正常使用本系统。"));
    EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("提示"), services::MsgIcon::Information));
    // Closed without a physician by its 关闭 button: the start-up goes on.
    EXPECT_EQ(archives().size(), 1);
    // After these checks the current database is 数据11.
    EXPECT_EQ(engine::databases().current(), engine::databases().get("数据11"));
}

// With a physician on file, no box is shown, the hook is not run and 数据3 stays current.
TEST_F(Backups, WithAPhysicianTheChecksAskNothing) {
    bool opened = false;
    frame::set_hook(frame::hook::kPhysicians, [&] { opened = true; });
    add_physician("李医生");
    shell::startup_checks();
    EXPECT_FALSE(opened);
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_EQ(engine::databases().current(), engine::databases().get("数据3"));
}

// Closing 数据3 makes it impossible to make it current; the start-up then shows the error box and
// ends without opening physician management.
TEST_F(Backups, APhysicianDatabaseThatCannotBeMadeCurrentEndsTheProgram) {
    bool opened = false;
    frame::set_hook(frame::hook::kPhysicians, [&] { opened = true; });
    engine::databases().close("数据3");
    EXPECT_THROW(shell::startup_checks(), EndedAtOnce);
    EXPECT_EQ(services.box_texts(), QStringList{"置当前库：数据3错误。"});
    EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("错误"), services::MsgIcon::Error));
    EXPECT_FALSE(opened);
}

// The warning needs a folder size strictly above kBackupFolderSizeLimit; exactly the limit gives
// no box and no pause.
TEST_F(Backups, TheSizeWarningShowsOnlyAboveTenGibibytes) {
    add_physician("李医生");
    std::vector<int> pauses;
    // The callback receives the pause length in milliseconds. It checks that, at the moment of the
    // pause, only old.zip is there, so the day's archive is made after the pause.
    shell::set_pause_function([&](int ms) {
        pauses.push_back(ms);
        EXPECT_EQ(archives(), QStringList{"old.zip"});  // the daily backup follows the pause
    });
    set("备份开关", "真");
    set("备份方式", "0");
    // A sparse file holds the size without the disk space.
    QFile big(backups + "/old.zip");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // resize extends the file without writing data, so get_folder_size sees the full size.
    ASSERT_TRUE(big.resize(shell::kBackupFolderSizeLimit));
    big.close();
    EXPECT_EQ(shell::get_folder_size(backups.toStdString()), shell::kBackupFolderSizeLimit);
    shell::startup_checks();
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_TRUE(pauses.empty());

    ASSERT_TRUE(big.open(QIODevice::ReadWrite));
    ASSERT_TRUE(big.resize(shell::kBackupFolderSizeLimit + 1));
    big.close();
    set("备份方式", "1");
    // Mode "1" is set so this start also backs up: old.zip plus the new archive make 2. The folder
    // is also opened once, as services.opened records.
    shell::startup_checks();
    EXPECT_EQ(services.box_texts(),
              QStringList{"备份数据已经超10GB，为了保证数据安全，程序不会自动清理，请手动清理不需要的备份。"});
    EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("提示"), services::MsgIcon::Information));
    EXPECT_EQ(services.opened, QStringList{backups});
    EXPECT_EQ(pauses, std::vector<int>{10000});
    EXPECT_EQ(archives().size(), 2);
    EXPECT_EQ(setting("今日备份"), "202636");
}

TEST_F(Backups, FolderSizesCountFilesBelowAndNothingElse) {
    ASSERT_TRUE(write_file(backups + "/a.zip", QByteArray(1000, 'a')));
    ASSERT_TRUE(write_file(backups + "/sub/b.zip", QByteArray(234, 'b')));
    ASSERT_EQ(::symlink((backups + "/a.zip").toUtf8().constData(), (backups + "/link").toUtf8().constData()), 0);
    // Only regular files count, in subfolders too: 1000 + 234 = 1234, and the symbolic link adds
    // nothing.
    EXPECT_EQ(shell::get_folder_size(backups.toStdString()), 1234);
    // A missing folder, a path to a file and an empty path all give -1.
    EXPECT_EQ(shell::get_folder_size((backups + "/none").toStdString()), -1);
    EXPECT_EQ(shell::get_folder_size((backups + "/a.zip").toStdString()), -1);
    EXPECT_EQ(shell::get_folder_size(""), -1);
}

// after_save_backup returns true whether or not it backs up; it backs up only with 备份开关 "真" and
// 备份方式 "2". It never closes databases and never writes the day key.
TEST_F(Backups, TheAfterSaveBackupRunsInModeTwoWithTheDatabasesOpen) {
    const struct {
        const char* on;
        const char* mode;
        bool runs;
    } cases[] = {{"真", "2", true}, {"假", "2", false}, {"真", "0", false}, {"真", "1", false}};
    for (const auto& c : cases) {
        for (const QString& f : archives()) QFile::remove(backups + "/" + f);
        set("备份开关", c.on);
        set("备份方式", c.mode);
        // The archives are removed before each case, so the count shows only what this call made.
        EXPECT_TRUE(shell::after_save_backup());
        EXPECT_EQ(archives().size(), c.runs ? 1 : 0) << c.on << c.mode;
        EXPECT_EQ(open_database_count(), 11);
        EXPECT_EQ(setting("今日备份"), "");
    }
    // A failure shows its message and ends the program.
    set("备份目录", (backups + "/gone").toStdString());
    set("备份方式", "2");
    EXPECT_THROW(shell::after_save_backup(), EndedAtOnce);
    EXPECT_EQ(services.box_texts(), QStringList{kFailure});
}

// The kBackupRestore hook opens the backup window as a modal window, identified by its object
// name.
TEST_F(Backups, TheBackupWindowHookOpensTheWindowModally) {
    shell::install_backup_and_restore();
    QString seen;
    services.on_modal = [&](QWidget* w) { seen = w->objectName(); };
    EXPECT_TRUE(frame::run_hook(frame::hook::kBackupRestore));
    EXPECT_EQ(seen, QStringLiteral("窗口_数据备份还原设置"));
    EXPECT_EQ(services.modal_windows.size(), 1u);
    // The kPhysicians hook is stubbed and a physician is added, so the kStartupChecks hook can run
    // to the end without ending the program.
    frame::set_hook(frame::hook::kPhysicians, [] {});
    add_physician("李医生");
    EXPECT_TRUE(frame::run_hook(frame::hook::kStartupChecks));
}

// ---- snapshots ----

// SQLite's own verdict on a database file.
std::string integrity_of(const std::string& path) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    // SQLite may give a handle even when opening fails, so it is closed in every case; closing a
    // null handle does nothing.
    sqlite3_close(db);
    return result;
}

// The patient keys on file, and the case records whose patient is not.
std::pair<int, int> patients_and_orphans(const std::string& folder) {
    // Both files are opened with the program's database password; if either cannot be opened, or
    // read, the result is (-1, -1).
    const std::string password = records::database_password();
    auto patients = testing_support::open_database(folder + "/个人信息.edb", password);
    auto cases = testing_support::open_database(folder + "/病例信息.edb", password);
    if (!patients || !cases) return {-1, -1};
    // std::less<> lets count take the record's text directly, without first making a std::string.
    std::set<std::string, std::less<>> keys;
    const common::Status patients_read = patients->scan({10}, [&](int, const engine::RecordView& r) {
        keys.insert(std::string(r.text(10)));
        return false;
    });
    int orphans = 0;
    const common::Status cases_read = cases->scan({13}, [&](int, const engine::RecordView& r) {
        orphans += keys.count(r.text(13)) == 0;
        return false;
    });
    if (!patients_read || !cases_read) return {-1, -1};
    return {static_cast<int>(keys.size()), orphans};
}

// The writer's first output line shows it has committed a transaction. Each round then backs up,
// checks the archive and waits for another commit before the next round.
TEST_F(Backups, ABackupWhileAnotherProcessWritesHoldsOneCommittedMomentOfAllFiles) {
    // Another program commits large transactions over the patient and the
    // case database (a patient and his case together, or neither) all the
    // time the backups run.
    const std::string folder = frame::app().case_data_folder;
    QProcess writer;
    writer.start(QStringLiteral(BACKUP_CASE_WRITER),
                 {QString::fromStdString(folder + "个人信息.edb"), QString::fromStdString(folder + "病例信息.edb"),
                  QString::fromStdString(records::database_password())});
    ASSERT_TRUE(writer.waitForReadyRead(60000)) << writer.readAllStandardError().toStdString();
    archive::ZipUnit zip;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // The clock moves one second per round, so every round writes an archive with a new name.
        services.clock = common::DateTime::from_seconds(services.clock.seconds() + 1);
        ASSERT_TRUE(shell::make_backup_archive(zip));
        const auto entries = zip.list(expected_archive().toStdString());
        ASSERT_TRUE(entries.ok());
        // No rollback journal may be archived, and each case database must pass SQLite's integrity
        // check on its own.
        for (const auto& e : *entries) EXPECT_EQ(e.name.find("-journal"), std::string::npos) << e.name;
        QTemporaryDir out;
        ASSERT_TRUE(zip.extract(expected_archive().toStdString(), out.path().toStdString()).ok());
        for (const auto& file : records::database_files()) {
            if (file.folder != records::Folder::CaseData) continue;
            EXPECT_EQ(integrity_of(out.path().toStdString() + "/" + file.file_name), "ok") << file.file_name;
        }
        // Every case record has its patient.
        const auto [patients, orphans] = patients_and_orphans(out.path().toStdString());
        EXPECT_GT(patients, 0);
        EXPECT_EQ(orphans, 0);
        // The writer has committed again before the next backup.
        writer.readAllStandardOutput();
        ASSERT_TRUE(writer.waitForReadyRead(60000));
    }
    writer.kill();
    writer.waitForFinished();
    EXPECT_TRUE(services.boxes.empty());
}

// A case database that cannot be read whole (a page overwritten; another
// program writing it for longer than the backup waits) fails the backup, and
// the message names that file.
TEST_F(Backups, ADatabaseThatCannotBeReadWholeFailsTheBackupNamingIt) {
    // 200 patients make the file larger than 8 pages of 4096 bytes, so the page written over below
    // lies inside it.
    std::vector<std::vector<engine::Value>> rows;
    for (int i = 0; i < 200; ++i)
        rows.push_back({"患者" + std::to_string(i), 0, 30, std::string("汉族"), 1, std::string("13800001111"),
                        std::string(), std::string(), std::string(), "key-" + std::to_string(i), std::string()});
    ASSERT_TRUE(engine::databases().get("数据1")->add_records(rows));
    // All databases are closed so that only the holder process or the damaged bytes stand in the
    // backup's way.
    engine::databases().close_all();
    QProcess holder;
    // Each case spoils the case folder in one way and gives the fault kind and message the failed
    // backup must report.
    const struct {
        const char* what;
        std::function<void()> spoil;
        common::Fault fault;
        QString message;
    } cases[] = {
        {"held by another program",
         [&] {
             holder.start(QStringLiteral(RECORD_DB_WRITER),
                          {QStringLiteral("lock"), case_folder() + "病例信息.edb", QStringLiteral("all")});
             ASSERT_TRUE(holder.waitForReadyRead(30000));
             ASSERT_EQ(holder.readLine().trimmed(), QByteArray("1"));  // it holds the file now
         },
         common::Fault::Busy,
         QStringLiteral("备份数据失败：病例数据库“病例信息.edb”正被其他程序长时间写入，未能取得完整副本，请稍后重试。")},
        {"a page overwritten",
         [&] {
             QFile file(case_folder() + "个人信息.edb");
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_GT(file.size(), 8 * 4096);
             file.seek(4 * 4096);
             file.write(QByteArray(4096, '\x5a'));
         },
         common::Fault::Damaged, QStringLiteral("备份数据失败：病例数据库“个人信息.edb”已损坏，未能取得完整副本。")},
    };
    // The holder is let go before each case and at the end, so the damaged-page case is not also
    // held and the process does not outlive the test.
    const auto end_holder = [&] {
        if (holder.state() == QProcess::NotRunning) return;
        holder.closeWriteChannel();  // it lets go of the file when its input ends
        EXPECT_TRUE(holder.waitForFinished(30000));
    };
    archive::ZipUnit zip;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        end_holder();
        c.spoil();
        // A snapshot failure carries its fault, and backup_failure_text names the file. Neither
        // the archive nor its temporary is left in the backup folder.
        const shell::BackupFailure why =
            shell::write_backup_archive(zip, case_folder().toStdString(), expected_archive().toStdString(), nullptr, 300);
        EXPECT_EQ(why.kind, shell::BackupFailure::Snapshot);
        EXPECT_EQ(why.fault, c.fault);
        EXPECT_TRUE(archives().isEmpty());  // neither an archive nor its temporary
        EXPECT_EQ(shell::backup_failure_text(why), c.message);
    }
    end_holder();
}

// The backup folder lies inside the case folder, and a super-journal file lies beside the
// databases.
TEST_F(Backups, ABackupFolderAndSuperJournalsInsideTheCaseFolderStayOutOfItsArchives) {
    const QString inside = case_folder() + "备份";
    ASSERT_TRUE(QDir().mkpath(inside));
    {
        // The super-journal of a commit over two files lies beside them for a moment.
        QFile super_journal(case_folder() + "病例信息.edb-mj1A2B3C94F");
        ASSERT_TRUE(super_journal.open(QIODevice::WriteOnly));
        super_journal.write(QByteArray(512, '\0'));
    }
    set("备份目录", inside.toStdString());
    archive::ZipUnit zip;
    // Each second gives a new archive name. The earlier archives in the same folder, and the
    // super-journal, must still stay out of each new one.
    for (int second = 1; second <= 3; ++second) {
        services.clock = common::DateTime::from_parts(2026, 3, 6, 9, 0, second);
        ASSERT_TRUE(shell::make_backup_archive(zip));
        const auto entries = zip.list(shell::backup_archive_name(inside.toStdString(), services.clock));
        ASSERT_TRUE(entries.ok());
        std::vector<std::string> names;
        for (const auto& e : *entries) names.push_back(e.name);
        EXPECT_EQ(names, (std::vector<std::string>{"个人信息.edb", "医师信息.edb", "病例信息.edb"}));
    }
    // The three archives are the only files left in the inner folder.
    EXPECT_EQ(QDir(inside).entryList(QDir::Files).size(), 3);
}

// What a backup killed before its archive took its name left in the backup
// folder is removed by the next backup into that folder, and by the next
// start of the program whatever it backs up.
TEST_F(Backups, WhatACrashedBackupLeftIsRemovedByTheNextBackupOrTheNextStart) {
    // A physician is added so the start-up checks show no box; no backup mode is set, so the start
    // makes no archive.
    add_physician("李医生");
    const struct {
        const char* what;
        std::function<void()> next;
        int archives_made;
    } cases[] = {
        {"the next backup", [] { ASSERT_TRUE(shell::make_backup_archive(shell::main_window_zip_unit())); }, 1},
        {"the next start", [] { shell::startup_checks(); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(backups).removeRecursively();
        QDir().mkpath(backups);
        // The temporary archive of a backup whose process is gone, and the
        // temporary of one that is still being written (its writer lives and
        // holds the lock).
        QProcess gone, living;
        // A process that has already ended gives a process id with no live owner, for the
        // abandoned temporary's name.
        gone.start(QStringLiteral("/bin/true"));
        ASSERT_TRUE(gone.waitForStarted());
        const qint64 gone_pid = gone.processId();
        ASSERT_TRUE(gone.waitForFinished());
        living.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        ASSERT_TRUE(living.waitForStarted());
        // A temporary is named "." + the archive name + ".tmp-" + the process id + "-0", inside
        // the backup folder.
        const auto temporary = [&](const char* archive, qint64 pid) {
            return backups + "/." + QString::fromUtf8(archive) + ".tmp-" + QString::number(pid) + "-0";
        };
        const QString abandoned = temporary("mervo病例管理数据2026年3月5日.zip", gone_pid);
        const QString alive = temporary("mervo病例管理数据2026年3月6日9时.zip", living.processId());
        ASSERT_TRUE(write_file(abandoned, "half an archive"));
        ASSERT_TRUE(write_file(alive, "being written"));
        // The exclusive flock stands for a backup still writing this temporary; it must survive
        // the clean-up while the lock is held.
        const int lock = ::open(alive.toUtf8().constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        // It does not match the temporary's naming, so it must survive too.
        const QString other = backups + "/.other.zip.Ab12Cd";  // not a temporary
        ASSERT_TRUE(write_file(other, "someone else's"));

        c.next();
        ::close(lock);
        living.kill();
        living.waitForFinished();
        EXPECT_FALSE(QFileInfo::exists(abandoned));
        EXPECT_TRUE(QFileInfo::exists(alive));
        EXPECT_TRUE(QFileInfo::exists(other));
        // Only the next backup makes an archive; the next start makes none here.
        EXPECT_EQ(QFileInfo::exists(expected_archive()), c.archives_made == 1);
        EXPECT_TRUE(services.boxes.empty());
        // Nothing of the backup itself is left beside the case folder or in it.
        EXPECT_EQ(QDir(program).entryList({QStringLiteral(".*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
        EXPECT_EQ(QDir(case_folder()).entryList({QStringLiteral(".*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
    }
}

}  // namespace
