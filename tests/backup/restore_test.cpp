// Restore of a backup, clearing of all data, the restart request, and the
// file routines under them.
#include <unistd.h>

#include <minizip/zip.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "main/shell/backup_window.h"
#include "tests/backup/backup_fixture.h"

using backuptest::BackupTest;
using backuptest::folder_contents;
using backuptest::write_file;
using testing_support::EndedAtOnce;

namespace {

class Restore : public BackupTest {
protected:
    void SetUp() override {
        BackupTest::SetUp();
        set("备份目录", backups.toStdString());
        add_patient("张三");
        add_physician("李医生");
        ASSERT_TRUE(shell::make_backup_archive(zip));
        archive = QString::fromStdString(shell::backup_archive_name(backups.toStdString(), services.clock));
        backed_up = folder_contents(case_folder());
        // Later work that the restore replaces.
        add_patient("李四");
        ASSERT_TRUE(write_file(case_folder() + "extra.txt", "later"));
        ASSERT_TRUE(write_file(case_folder() + "附件/keep.txt", "kept"));
    }
    // The restart request for this process.
    QString restart_request(int wait = 2) const {
        return program + "/mervo_restart " + QString::number(::getpid()) + " " + QString::number(wait) + " " + program +
               "/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    }
    std::vector<std::string> patient_names() {
        std::vector<std::string> names;
        rt::Database* db = rt::databases().get("数据1");
        for (int i = 1; i <= db->record_count(); ++i) {
            db->go_to(i);
            names.push_back(db->read_text(1));
        }
        return names;
    }
    // Nothing of a restore is left beside the case folder.
    QStringList beside_case_folder() const {
        return QDir(program).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    void expect_failed_and_unchanged(const std::map<QString, QByteArray>& before) {
        EXPECT_EQ(services.box_texts(), QStringList{"还原失败！"});
        EXPECT_EQ(services.boxes[0].title, QStringLiteral("抱歉"));
        EXPECT_EQ(services.boxes[0].icon, rt::MsgIcon::Error);
        EXPECT_TRUE(services.started.isEmpty());
        EXPECT_EQ(folder_contents(case_folder()), before);
        EXPECT_EQ(beside_case_folder().size(), before_beside.size());
        EXPECT_FALSE(QFileInfo::exists(program + "/evil.txt"));
        EXPECT_FALSE(QFileInfo::exists(root.filePath("evil.txt")));
    }

    rt::ZipUnit zip;
    QString archive;
    std::map<QString, QByteArray> backed_up;
    QStringList before_beside;
};

TEST_F(Restore, ARestoreReplacesTheCaseFilesAndRestarts) {
    services.file_dialog_results.push_back(archive);
    EXPECT_THROW(shell::restore_backup(nullptr, backups, zip), EndedAtOnce);
    ASSERT_EQ(services.dialogs.size(), 1u);
    EXPECT_EQ(services.dialogs[0].kind, QStringLiteral("open"));
    EXPECT_EQ(services.dialogs[0].title, QStringLiteral("请选择备份文件"));
    EXPECT_EQ(services.dialogs[0].folder, backups);
    EXPECT_EQ(services.dialogs[0].filter, QStringLiteral("备份文件(*.zip)"));
    EXPECT_EQ(services.box_texts(), QStringList{"还原成功！"});
    EXPECT_EQ(services.boxes[0].title, QStringLiteral("恭喜"));
    EXPECT_EQ(services.boxes[0].icon, rt::MsgIcon::Information);
    EXPECT_EQ(services.started, QStringList{restart_request()});

    // The archive's files, byte for byte; the subfolder stays; the replaced
    // files lie in the trash; nothing is left beside the case folder.
    std::map<QString, QByteArray> expected = backed_up;
    expected[QStringLiteral("附件/keep.txt")] = "kept";
    EXPECT_EQ(folder_contents(case_folder()), expected);
    EXPECT_EQ(QFile(trash_files() + "/extra.txt").size(), 5);
    EXPECT_TRUE(QFileInfo::exists(trash_files() + "/个人信息.edb"));
    EXPECT_EQ(beside_case_folder(), (QStringList{"test_backup", "快捷短语", "病例数据", "资源数据"}));

    EXPECT_EQ(open_database_count(), 0);
    records::open_all_databases(shell::app().case_data_folder, shell::app().phrase_folder);
    EXPECT_EQ(patient_names(), std::vector<std::string>{"张三"});
}

TEST_F(Restore, ACancelledDialogChangesNothing) {
    const auto before = folder_contents(case_folder());
    shell::restore_backup(nullptr, backups, zip);
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_EQ(open_database_count(), 11);
    EXPECT_EQ(patient_names(), (std::vector<std::string>{"张三", "李四"}));
    rt::databases().close_all();
    EXPECT_EQ(folder_contents(case_folder()), before);
}

TEST_F(Restore, ABadArchiveLeavesTheOldFilesInPlace) {
    // Not an archive; damaged data; an entry that climbs out of the folder.
    ASSERT_TRUE(write_file(backups + "/junk.zip", "no archive"));
    QFile::copy(archive, backups + "/damaged.zip");
    {
        QFile file(backups + "/damaged.zip");
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // The first entry's data starts after its local header; spoil a byte in it.
        bytes[200] = static_cast<char>(bytes[200] ^ 0xFF);
        file.seek(0);
        file.write(bytes);
    }
    {
        zipFile z = zipOpen64((backups + "/slip.zip").toUtf8().constData(), APPEND_STATUS_CREATE);
        ASSERT_NE(z, nullptr);
        for (const char* name : {"个人信息.edb", "../../evil.txt"}) {
            zip_fileinfo info{};
            ASSERT_EQ(zipOpenNewFileInZip(z, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6), ZIP_OK);
            ASSERT_EQ(zipWriteInFileInZip(z, "evil", 4), ZIP_OK);
            ASSERT_EQ(zipCloseFileInZip(z), ZIP_OK);
        }
        ASSERT_EQ(zipClose(z, nullptr), ZIP_OK);
    }
    rt::databases().close_all();
    const auto before = folder_contents(case_folder());
    before_beside = beside_case_folder();
    for (const char* name : {"junk.zip", "damaged.zip", "slip.zip", "missing.zip"}) {
        SCOPED_TRACE(name);
        services.boxes.clear();
        services.file_dialog_results.push_back(backups + "/" + name);
        EXPECT_THROW(shell::restore_backup(nullptr, backups, zip), EndedAtOnce);
        expect_failed_and_unchanged(before);
        EXPECT_FALSE(QDir(trash_files()).exists() && !QDir(trash_files()).isEmpty());
    }
}

TEST_F(Restore, FilesThatCannotGoToTheTrashStopTheRestoreAndComeBack) {
    rt::databases().close_all();
    const auto before = folder_contents(case_folder());
    before_beside = beside_case_folder();
    // The third file refuses; the two moved before it come back.
    ASSERT_TRUE(QDir().mkpath(home + "/share"));
    int calls = 0;
    shell::set_trash_function([&](const QString& path, QString* in_trash) {
        if (++calls == 3) return false;
        return QFile::moveToTrash(path, in_trash);
    });
    services.file_dialog_results.push_back(archive);
    EXPECT_THROW(shell::restore_backup(nullptr, backups, zip), EndedAtOnce);
    EXPECT_GE(calls, 3);
    expect_failed_and_unchanged(before);
    EXPECT_TRUE(QDir(trash_files()).isEmpty());
    EXPECT_TRUE(QDir(home + "/share/Trash/info").isEmpty());
}

TEST_F(Restore, ATrashThatCannotBeMadeStopsTheRestore) {
    rt::databases().close_all();
    const auto before = folder_contents(case_folder());
    // The data folder cannot be made; the trash folder cannot be made in it.
    for (const QString& blocker : {home + "/share", home + "/share/Trash"}) {
        SCOPED_TRACE(blocker.toStdString());
        QFile::remove(home + "/share");
        ASSERT_TRUE(write_file(blocker, "a file where a folder would be"));
        before_beside = beside_case_folder();
        services.boxes.clear();
        services.file_dialog_results.push_back(archive);
        EXPECT_THROW(shell::restore_backup(nullptr, backups, zip), EndedAtOnce);
        expect_failed_and_unchanged(before);
        // Nothing went astray into the working folder either.
        EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("files")));
        EXPECT_EQ(QDir::currentPath(), root.path());
    }
}

TEST_F(Restore, TheWindowRestoresFromTheShownFolder) {
    shell::BackupSettingsWindow window;
    window.编辑框_自动备份目录->setText(QStringLiteral("/shown"));
    window.restore_backup();  // cancelled
    ASSERT_EQ(services.dialogs.size(), 1u);
    EXPECT_EQ(services.dialogs[0].folder, QStringLiteral("/shown"));
}

// ---- clearing all data ----

class ClearAll : public BackupTest {
protected:
    void SetUp() override {
        BackupTest::SetUp();
        add_patient("张三");
        add_physician("李医生");
        std::vector<rt::Value> record = {std::string("Z1"), std::string("头痛")};
        for (int i = 0; i < 8; ++i) record.emplace_back(std::string());
        record.emplace_back(std::string("李医生"));
        record.emplace_back(common::DateTime::from_parts(2026, 3, 6, 9, 30, 0));
        record.emplace_back(std::string("key-张三"));
        record.emplace_back(30);
        ASSERT_TRUE(rt::databases().get("数据2")->add_record(record));
        ASSERT_TRUE(rt::databases().get("数据4")->add_record({1, 2, std::string("短语")}));
    }
    std::vector<int> counts() {
        std::vector<int> c;
        for (const char* alias : {"数据1", "数据2", "数据3", "数据4"}) {
            rt::Database* db = rt::databases().get(alias);
            c.push_back(db ? db->record_count() : -1);
        }
        return c;
    }
    const QString first = QStringLiteral(
        "此操作将清空全部患者数据及医师数据，如为进行备份，清空后无法恢复。\r\n您确定要进行清空操作吗？");
    const QString second = QStringLiteral(
        "二次确认，此操作将清空全部患者数据及医师数据，如为进行备份，清空后无法恢复。\r\n您确定要进行清空操作吗？");
};

TEST_F(ClearAll, EitherCancelChangesNothing) {
    for (int cancelled_at : {0, 1}) {
        SCOPED_TRACE(cancelled_at);
        services.boxes.clear();
        services.answers.clear();
        if (cancelled_at == 1) services.answers.push_back(rt::MsgAnswer::Ok);
        services.answers.push_back(rt::MsgAnswer::Cancel);
        shell::clear_all_data(nullptr);
        EXPECT_EQ(services.boxes.size(), static_cast<std::size_t>(cancelled_at + 1));
        EXPECT_EQ(counts(), (std::vector<int>{1, 1, 1, 1}));
        EXPECT_TRUE(services.started.isEmpty());
    }
}

TEST_F(ClearAll, BothQuestionsAnsweredEmptyTheThreeDatabasesAndRestart) {
    set("备份目录", "/x");
    EXPECT_THROW(shell::clear_all_data(nullptr), EndedAtOnce);
    ASSERT_EQ(services.boxes.size(), 3u);
    for (int i : {0, 1}) {
        EXPECT_EQ(services.boxes[i].title, QStringLiteral("重要提示"));
        EXPECT_EQ(services.boxes[i].icon, rt::MsgIcon::Warning);
        EXPECT_EQ(services.boxes[i].buttons, rt::MsgButtons::OkCancel);
    }
    EXPECT_EQ(services.boxes[0].text, first);
    EXPECT_EQ(services.boxes[1].text, second);
    EXPECT_EQ(services.boxes[2].text, QStringLiteral("已清空全部患者及医师数据。"));
    EXPECT_EQ(services.boxes[2].title, QStringLiteral("恭喜"));
    EXPECT_EQ(services.boxes[2].icon, rt::MsgIcon::Information);
    EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0, 1}));  // the phrases stay
    EXPECT_EQ(setting("备份目录"), "/x");                 // and so do the settings
    EXPECT_EQ(services.started.size(), 1);
    EXPECT_TRUE(services.started[0].startsWith(program + "/mervo_restart "));
}

TEST_F(ClearAll, AFailedRemovalEndsTheProgramWithItsMessage) {
    rt::databases().close("数据2");
    rt::databases().set_current("数据4");  // the failure must not clear another database
    EXPECT_THROW(shell::clear_all_data(nullptr), EndedAtOnce);
    EXPECT_EQ(services.box_texts().last(), QStringLiteral("清空数据2失败"));
    EXPECT_EQ(services.boxes.back().title, QStringLiteral("错误"));
    EXPECT_EQ(services.boxes.back().icon, rt::MsgIcon::Error);
    EXPECT_EQ(counts(), (std::vector<int>{0, -1, 1, 1}));
    EXPECT_TRUE(services.started.isEmpty());
}

// ---- restart and file routines ----

TEST_F(BackupTest, TheRestartStartsTheHelperWithThisProcessAndEnds) {
    const QString self = program + "/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const struct {
        int asked;
        int passed;
    } cases[] = {{2, 2}, {0, 2}, {-5, 2}, {1, 1}, {7, 7}};
    for (const auto& c : cases) {
        services.started.clear();
        EXPECT_THROW(shell::restart_program_via_batch(c.asked), EndedAtOnce);
        EXPECT_EQ(services.started, QStringList{program + "/mervo_restart " + QString::number(::getpid()) + " " +
                                                QString::number(c.passed) + " " + self});
    }
    // Without the program's executable in the program folder nothing happens.
    QFile::remove(self);
    services.started.clear();
    services.ended = false;
    shell::restart_program_via_batch();
    EXPECT_TRUE(services.started.isEmpty());
    EXPECT_FALSE(services.ended);
}

TEST(FileRoutines, FullFolderPaths) {
    const struct {
        const char* path;
        bool refuse_root;
        bool full;
    } cases[] = {
        {"/", true, false},         {"/", false, true},          {"//", true, false},
        {"/home/a", true, true},    {"/home/a/", true, true},    {"//srv//share", true, true},
        {"relative/a", true, false}, {"", true, false},          {"c:\\folder", true, false},
        {"\\\\server\\share", true, false},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::is_full_folder_path(c.path, c.refuse_root), c.full) << c.path;
}

TEST_F(BackupTest, EmptyingAFolderMovesItsMatchingFilesOnly) {
    rt::databases().close_all();
    const QString folder = root.filePath(QStringLiteral("folder"));
    for (const char* name : {"a.edb", "b.txt", ".hidden", "noext", "sub/c.edb"})
        ASSERT_TRUE(write_file(folder + "/" + name, name));

    QStringList names;
    EXPECT_EQ(shell::list_files_in_folder(folder.toStdString(), "*.edb|*.txt", names, false), 2);
    names.sort();
    EXPECT_EQ(names, (QStringList{"a.edb", "b.txt"}));
    EXPECT_EQ(shell::list_files_in_folder(folder.toStdString(), "*.*", names, true), 4);
    EXPECT_TRUE(names.contains(folder + "/noext"));

    std::vector<shell::TrashedFile> trashed;
    EXPECT_TRUE(shell::empty_folder_to_recycle_bin(folder.toStdString(), "*.edb", &trashed));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_EQ(trashed[0].original, folder + "/a.edb");
    EXPECT_TRUE(QFileInfo::exists(trashed[0].in_trash));

    EXPECT_TRUE(shell::empty_folder_to_recycle_bin(folder.toStdString(), "", nullptr));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(folder + "/sub/c.edb"));  // subfolders stay

    // A path that is not a full folder path is left alone.
    ASSERT_TRUE(write_file(folder + "/d.txt", "d"));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root.path()));
    EXPECT_TRUE(shell::empty_folder_to_recycle_bin("folder", "", nullptr));
    QDir::setCurrent(previous);
    EXPECT_TRUE(QFileInfo::exists(folder + "/d.txt"));

    shell::put_back_from_trash(trashed);
    EXPECT_TRUE(QFileInfo::exists(folder + "/a.edb"));
}

}  // namespace
