// Restore of a backup, clearing of all data, the restart request, and the
// file routines under them.
#include <unistd.h>

#include <minizip/zip.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <map>
#include <functional>
#include <memory>
#include <set>

#include "main/shell/backup_window.h"
#include "main/shell/main_window.h"
#include "main/shell/restore_swap.h"
#include "tests/backup/backup_fixture.h"
#include "tests/backup/hand_made_archives.h"
#include "tests/support/open_database.h"
#include "tests/support/small_disk.h"
#include "tests/support/message_box.h"

using testing_support::IsBox;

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
        ASSERT_TRUE(write_file(case_folder() + "附件/keep.txt", "backed up"));
        ASSERT_TRUE(shell::make_backup_archive(zip));
        archive = QString::fromStdString(shell::backup_archive_name(backups.toStdString(), services.clock));
        backed_up = folder_contents(case_folder());
        // Later work that the restore replaces, or leaves (a file in a
        // subfolder that the archive does not hold).
        add_patient("李四");
        ASSERT_TRUE(write_file(case_folder() + "extra.txt", "later"));
        ASSERT_TRUE(write_file(case_folder() + "附件/keep.txt", "later"));
        ASSERT_TRUE(write_file(case_folder() + "附件/new.txt", "only later"));
    }
    // The case folder after a restore of the archive.
    std::map<QString, QByteArray> restored() const {
        std::map<QString, QByteArray> expected = backed_up;
        expected[QStringLiteral("附件/new.txt")] = "only later";
        return expected;
    }
    // What a restore of the archive replaces or removes: every file lying
    // directly in the case folder and those the archive holds.
    std::map<QString, QByteArray> replaced(const std::map<QString, QByteArray>& before) const {
        std::map<QString, QByteArray> old;
        for (const auto& [name, bytes] : before)
            if (!name.contains(QLatin1Char('/')) || backed_up.count(name) != 0) old[name] = bytes;
        return old;
    }
    // The bytes of the files in the trash, by name.
    std::map<QString, QByteArray> trash_contents() const { return folder_contents(trash_files()); }
    // The restart request for this process.
    QString restart_request(int wait = 2) const {
        return program + "/mervo_restart " + QString::number(::getpid()) + " " + QString::number(wait) + " " + program +
               "/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    }
    std::vector<std::string> patient_names() {
        std::vector<std::string> names;
        engine::Database* db = engine::databases().get("数据1");
        for (int i = 1; i <= db->record_count().value(); ++i) {
            db->go_to(i);
            names.push_back(db->read_text(1).value());
        }
        return names;
    }
    // Nothing of a restore is left beside the case folder.
    QStringList beside_case_folder() const {
        return QDir(program).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    void expect_failed_and_unchanged(const std::map<QString, QByteArray>& before,
                                     const QString& message = QStringLiteral("还原失败！")) {
        EXPECT_EQ(services.box_texts(), QStringList{message});
        EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("抱歉"), services::MsgIcon::Error));
        EXPECT_TRUE(services.started.isEmpty());
        EXPECT_EQ(folder_contents(case_folder()), before);
        EXPECT_EQ(beside_case_folder().size(), before_beside.size());
        EXPECT_FALSE(QFileInfo::exists(program + "/evil.txt"));
        EXPECT_FALSE(QFileInfo::exists(root.filePath("evil.txt")));
    }

    // Puts the case folder as it was (before), empties the trash, and runs a
    // real restore of the archive in a process of its own that is killed
    // (kill -9) at the given step; the step, or "done" when the restore ended
    // before it.
    QString kill_restore_at(int stop, const std::map<QString, QByteArray>& before) {
        QDir(case_folder()).removeRecursively();
        for (const auto& [name, bytes] : before) EXPECT_TRUE(write_file(case_folder() + name, bytes));
        QDir(home + "/share/Trash").removeRecursively();
        QProcess restorer;
        restorer.start(QStringLiteral(BACKUP_RESTORER),
                       {case_folder(), archive, program + QStringLiteral("/还原前"), QString::number(stop)});
        EXPECT_TRUE(restorer.waitForReadyRead(60000)) << restorer.readAllStandardError().toStdString();
        const QString step = QString::fromUtf8(restorer.readLine()).trimmed();
        if (step != QStringLiteral("done")) restorer.kill();
        EXPECT_TRUE(restorer.waitForFinished());
        return step;
    }

    archive::ZipUnit zip;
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
    EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("恭喜"), services::MsgIcon::Information));
    EXPECT_EQ(services.started, QStringList{restart_request()});

    // The archive's files, byte for byte; a subfolder file it does not hold
    // stays; every replaced file lies in the trash, the one in the subfolder
    // too; nothing is left beside the case folder.
    EXPECT_EQ(folder_contents(case_folder()), restored());
    const auto trash = trash_contents();
    EXPECT_EQ(trash.at(QStringLiteral("extra.txt")), QByteArray("later"));
    EXPECT_EQ(trash.at(QStringLiteral("keep.txt")), QByteArray("later"));
    EXPECT_EQ(trash.count(QStringLiteral("个人信息.edb")), 1u);
    EXPECT_EQ(trash.size(), 5u);  // the three databases, extra.txt and keep.txt
    // The trash names each file's place in the case folder, where putting it
    // back takes it.
    QFile info(home + QStringLiteral("/share/Trash/info/个人信息.edb.trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QByteArray note = info.readAll();
    const qsizetype path_at = note.indexOf("Path=") + 5;
    EXPECT_EQ(QUrl::fromPercentEncoding(note.mid(path_at, note.indexOf('\n', path_at) - path_at)),
              case_folder() + QStringLiteral("个人信息.edb"));
    EXPECT_EQ(beside_case_folder(), (QStringList{"test_backup", "快捷短语", "病例数据", "资源数据"}));

    EXPECT_EQ(open_database_count(), 0);
    records::open_all_databases(frame::app().case_data_folder, frame::app().phrase_folder);
    EXPECT_EQ(patient_names(), std::vector<std::string>{"张三"});
}

TEST_F(Restore, ACancelledDialogChangesNothing) {
    const auto before = folder_contents(case_folder());
    shell::restore_backup(nullptr, backups, zip);
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_EQ(open_database_count(), 11);
    EXPECT_EQ(patient_names(), (std::vector<std::string>{"张三", "李四"}));
    engine::databases().close_all();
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
    engine::databases().close_all();
    const auto before = folder_contents(case_folder());
    before_beside = beside_case_folder();
    // The message says what is wrong with the archive.
    const QString damaged = QStringLiteral("还原失败！备份文件已损坏，或不是本系统的备份。原有数据未改动。");
    const struct {
        const char* name;
        QString message;
    } cases[] = {
        {"junk.zip", damaged},
        {"damaged.zip", damaged},
        {"slip.zip", damaged},
        {"missing.zip", QStringLiteral("还原失败！备份文件不存在。原有数据未改动。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        services.boxes.clear();
        services.file_dialog_results.push_back(backups + "/" + c.name);
        EXPECT_THROW(shell::restore_backup(nullptr, backups, zip), EndedAtOnce);
        expect_failed_and_unchanged(before, c.message);
        EXPECT_FALSE(QDir(trash_files()).exists() && !QDir(trash_files()).isEmpty());
    }
}

// A real restore in a process of its own, killed (kill -9) at each of its
// steps in turn: every journal write and every file move. The next start
// finishes the restore (from the moment the swap is written down) or finds
// the old files untouched (before it), and says which; nothing is lost,
// nothing lies hidden, and no staging folder stays.
//
// The same with the journal emptied, its first line damaged, or cut in half
// after the kill: the start cannot trust it and decides from the disk. Every
// old file is then in the case folder, in the trash, or in a folder beside
// the case folder that the message names; the case folder holds nothing but
// old and restored files (never a database created empty over the old one),
// and until every file of the backup was moved in, it is as it was.
TEST_F(Restore, ARestoreKilledAtAnyStepIsFinishedOrFoundUntouchedAtTheNextStartWhichSaysWhich) {
    engine::databases().close_all();
    const auto before = folder_contents(case_folder());
    before_beside = beside_case_folder();
    const QString finished = QStringLiteral(
        "上次还原数据时程序意外中断，现已完成还原：病例数据已是所选备份中的数据，原有数据已放入回收站。");
    const QString untouched = QStringLiteral("上次还原数据时程序意外中断，还原没有完成，原有病例数据未改动。");
    // What the trash must hold after a finished restore: the replaced files by name.
    std::map<QString, QByteArray> replaced_by_name;
    for (const auto& [name, bytes] : replaced(before)) replaced_by_name[QFileInfo(name).fileName()] = bytes;
    const auto restored_files = restored();
    const struct {
        const char* what;
        std::function<void(QByteArray&)> spoil;  // none: the journal as the kill left it
    } journals[] = {
        {"as left", {}},
        {"emptied", [](QByteArray& bytes) { bytes.clear(); }},
        {"its first line damaged", [](QByteArray& bytes) { bytes[0] = 'X'; }},
        {"cut in half", [](QByteArray& bytes) { bytes.truncate(bytes.size() / 2); }},
    };

    QStringList table;  // step: what the next start said
    bool swap_written = false;
    for (int stop = 1; table.isEmpty() || !table.last().startsWith(QStringLiteral("done")); ++stop) {
        for (const auto& journal : journals) {
            SCOPED_TRACE(::testing::Message() << stop << ", the journal " << journal.what);
            const QString step = kill_restore_at(stop, before);
            if (step == QStringLiteral("done")) {  // past the last step
                table << step;
                break;
            }
            swap_written = swap_written || step.endsWith(QStringLiteral("journal swapped"));
            const bool swapping = swap_written || step.contains(QStringLiteral(" aside ")) ||
                                  step.contains(QStringLiteral(" in "));
            if (journal.spoil) {
                for (const QString& staging : QDir(program).entryList({QStringLiteral(".mervo-restore-*")},
                                                                     QDir::Dirs | QDir::Hidden)) {
                    QFile file(program + "/" + staging + "/journal");
                    if (!file.exists()) continue;  // killed before it was written
                    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                    QByteArray bytes = file.readAll();
                    ASSERT_FALSE(bytes.isEmpty());
                    journal.spoil(bytes);
                    ASSERT_TRUE(file.resize(0));
                    ASSERT_TRUE(file.seek(0));
                    ASSERT_EQ(file.write(bytes), bytes.size());
                }
            }

            // The next start.
            services.boxes.clear();
            shell::finish_interrupted_restores(case_folder().toStdString());
            ASSERT_EQ(services.boxes.size(), 1u) << step.toStdString();
            const QString said = services.boxes[0].text;
            EXPECT_EQ(services.boxes[0].title, QStringLiteral("提示"));
            if (!journal.spoil) {
                table << step + QStringLiteral(": ") + said;
                if (swapping) {
                    EXPECT_EQ(said, finished) << step.toStdString();
                    EXPECT_EQ(folder_contents(case_folder()), restored_files) << step.toStdString();
                    EXPECT_EQ(trash_contents(), replaced_by_name) << step.toStdString();
                } else {
                    EXPECT_EQ(said, untouched) << step.toStdString();
                    EXPECT_EQ(folder_contents(case_folder()), before) << step.toStdString();
                    EXPECT_TRUE(trash_contents().empty()) << step.toStdString();
                }
                EXPECT_EQ(beside_case_folder(), before_beside) << step.toStdString();  // no staging folder, nothing kept aside
                continue;
            }
            EXPECT_TRUE(said.startsWith(QStringLiteral("上次还原数据时程序意外中断，"))) << said.toStdString();
            // What stays beside the case folder is in sight and named.
            QStringList kept = beside_case_folder();
            for (const QString& entry : before_beside) kept.removeAll(entry);
            std::map<QString, QByteArray> in_kept_folders;
            for (const QString& folder : kept) {
                EXPECT_FALSE(folder.startsWith(QLatin1Char('.'))) << folder.toStdString();
                EXPECT_TRUE(said.contains(program + "/" + folder)) << said.toStdString();
                for (const auto& [name, bytes] : folder_contents(program + "/" + folder + "/old"))
                    in_kept_folders[name] = bytes;
            }
            const auto now = folder_contents(case_folder());
            const auto trash = trash_contents();
            for (const auto& [name, bytes] : replaced(before)) {
                const auto same = [&](const std::map<QString, QByteArray>& where, const QString& as) {
                    return where.count(as) != 0 && where.at(as) == bytes;
                };
                EXPECT_TRUE(same(now, name) || same(trash, QFileInfo(name).fileName()) || same(in_kept_folders, name))
                    << name.toStdString() << " is lost; " << said.toStdString();
            }
            for (const auto& [name, bytes] : now)
                EXPECT_TRUE((before.count(name) != 0 && before.at(name) == bytes) ||
                            (restored_files.count(name) != 0 && restored_files.at(name) == bytes))
                    << name.toStdString();
            if (!swap_written) {
                EXPECT_EQ(now, before) << said.toStdString();
            }
            for (const QString& folder : kept) QDir(program + "/" + folder).removeRecursively();
        }
    }
    // Every move was a kill point: five files aside, four in, five to the trash.
    EXPECT_EQ(table.filter(QStringLiteral(" aside ")).size(), 5) << table.join("\n").toStdString();
    EXPECT_EQ(table.filter(QStringLiteral(" in ")).size(), 4) << table.join("\n").toStdString();
    EXPECT_EQ(table.filter(QStringLiteral(" trash ")).size(), 5) << table.join("\n").toStdString();

    // When the swap cannot be finished (a file of the backup is gone from the
    // staging folder meanwhile), the old files go back to their places.
    const QString step = kill_restore_at(9, before);
    ASSERT_TRUE(step.endsWith(QStringLiteral("in 医师信息.edb"))) << step.toStdString();
    const QStringList stagings = QDir(program).entryList({QStringLiteral(".mervo-restore-*")}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(stagings.size(), 1);
    ASSERT_TRUE(QFile::remove(program + "/" + stagings[0] + "/new/病例信息.edb"));
    services.boxes.clear();
    shell::finish_interrupted_restores(case_folder().toStdString());
    EXPECT_EQ(services.box_texts(),
              QStringList{"上次还原数据时程序意外中断，还原没有完成，原有病例数据已放回原处。"});
    EXPECT_EQ(folder_contents(case_folder()), before);
    EXPECT_TRUE(trash_contents().empty());
    EXPECT_EQ(beside_case_folder(), before_beside);
}

// The program's start finishes a killed restore before it creates the
// databases that are missing: the patients of the backup are listed, not an
// empty list.
TEST_F(Restore, TheStartOfTheProgramFinishesAKilledRestoreFirst) {
    engine::databases().close_all();
    const QString step = kill_restore_at(5, folder_contents(case_folder()));
    ASSERT_TRUE(step.endsWith(QStringLiteral("aside 病例信息.edb"))) << step.toStdString();
    ASSERT_FALSE(QFileInfo::exists(case_folder() + QStringLiteral("个人信息.edb")));  // put aside
    ASSERT_TRUE(write_file(program + QStringLiteral("/libPalvex.so"), "library"));
    shell::MainWindow window;
    window.run_single_instance_guard = [] {};
    window.start_up_main_window();
    EXPECT_EQ(services.box_texts(),
              QStringList{"上次还原数据时程序意外中断，现已完成还原：病例数据已是所选备份中的数据，原有数据已放入回收站。"});
    EXPECT_EQ(patient_names(), std::vector<std::string>{"张三"});
    EXPECT_EQ(folder_contents(case_folder()), restored());
    EXPECT_TRUE(QDir(program).entryList({QStringLiteral(".mervo-restore-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST_F(Restore, WithoutAUsableTrashTheOldFilesAreKeptInADatedFolderBesideTheCaseFolder) {
    engine::databases().close_all();
    const struct {
        const char* why;
        std::function<void()> spoil;
    } cases[] = {
        {"the trash refuses the third file",
         [&] {
             auto calls = std::make_shared<int>(0);
             shell::set_trash_function([calls](const QString& path, QString* in_trash) {
                 if (++*calls == 3) return false;
                 return QFile::moveToTrash(path, in_trash);
             });
         }},
        {"the trash folder cannot be made", [&] { write_file(home + "/share/Trash", "a file where a folder would be"); }},
        {"the data folder cannot be made",
         [&] {
             QDir(home + "/share").removeRecursively();
             write_file(home + "/share", "a file where a folder would be");
         }},
    };
    int second = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        c.spoil();
        services.boxes.clear();
        services.started.clear();
        services.clock = common::DateTime::from_parts(2026, 3, 7, 10, 0, ++second);
        const auto before = folder_contents(case_folder());
        services.file_dialog_results.push_back(archive);
        EXPECT_THROW(shell::restore_backup(nullptr, backups, zip), EndedAtOnce);

        const QString kept = program + "/还原前的病例数据2026年3月7日10时0分" + QString::number(second) + "秒";
        EXPECT_EQ(services.box_texts(), QStringList{"还原成功！\r\n原有数据无法放入回收站，已保存在：" + kept});
        EXPECT_EQ(services.started, QStringList{restart_request()});
        EXPECT_EQ(folder_contents(case_folder()), restored());
        EXPECT_EQ(folder_contents(kept), replaced(before));
        EXPECT_TRUE(trash_contents().empty());
        shell::set_trash_function({});
    }
}

// The program folder and the home folder (with the trash) on a small disk of
// their own, filled so that a restore finds from a little less to a little
// more room than unpacking the backup takes. Whatever the restore then says
// is where the old files really are: the trash (each with its whole note, so
// that a file manager shows it), or the folder it names; or it failed and
// changed nothing. No staging folder stays beside the case folder, and the
// next start has nothing to say.
TEST_F(Restore, OnANearlyFullDiskTheRestoreSaysWhereTheOldFilesReallyAre) {
    engine::databases().close_all();
    const auto before = folder_contents(case_folder());
    std::map<QString, QByteArray> replaced_by_name;
    for (const auto& [name, bytes] : replaced(before)) replaced_by_name[QFileInfo(name).fileName()] = bytes;
    const auto entries = zip.list(archive.toStdString());
    ASSERT_TRUE(entries.ok());
    uint64_t unpacked = 0;
    for (const archive::ZipEntryInfo& entry : *entries) unpacked += entry.size;

    testing_support::SmallDisk disk(4 << 20);
    ASSERT_TRUE(disk.mounted()) << disk.why_not();
    program = QString::fromStdString(disk.path()) + QStringLiteral("/程序 目录");
    set_program_folders(program.toStdString());
    home = QString::fromStdString(disk.path()) + QStringLiteral("/home");
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/share")).toUtf8());
    ASSERT_TRUE(write_file(program + "/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName(), "x"));
    const QStringList beside = {QFileInfo(QCoreApplication::applicationFilePath()).fileName(), QStringLiteral("病例数据")};

    const QString kept_prefix = QStringLiteral("还原成功！\r\n原有数据无法放入回收站，已保存在：");
    std::set<QString> outcomes;
    for (uint64_t room = unpacked - 8192; room <= unpacked + 96 * 1024; room += 4096) {
        SCOPED_TRACE(room);
        disk.free_up();
        QDir(case_folder()).removeRecursively();
        QDir(home).removeRecursively();
        for (const QString& entry : beside_case_folder())
            if (!beside.contains(entry)) QDir(program + "/" + entry).removeRecursively();
        for (const auto& [name, bytes] : before) ASSERT_TRUE(write_file(case_folder() + name, bytes));
        ASSERT_TRUE(disk.fill(room));
        services.boxes.clear();
        services.file_dialog_results.push_back(archive);
        EXPECT_THROW(shell::restore_backup(nullptr, backups, zip), EndedAtOnce);
        ASSERT_EQ(services.boxes.size(), 1u);
        const QString said = services.boxes[0].text;
        if (said == QStringLiteral("还原成功！")) {
            outcomes.insert(QStringLiteral("trash"));
            EXPECT_EQ(folder_contents(case_folder()), restored());
            EXPECT_EQ(trash_contents(), replaced_by_name);
            for (const auto& [name, bytes] : replaced_by_name) {
                QFile note(home + QStringLiteral("/share/Trash/info/") + name + QStringLiteral(".trashinfo"));
                EXPECT_TRUE(note.open(QIODevice::ReadOnly)) << name.toStdString();
                EXPECT_TRUE(note.readAll().contains("\nPath=")) << name.toStdString();
            }
            EXPECT_EQ(beside_case_folder(), beside);
        } else if (said.startsWith(kept_prefix)) {
            outcomes.insert(QStringLiteral("kept"));
            const QString kept = said.mid(kept_prefix.size());
            EXPECT_TRUE(kept.startsWith(program + QStringLiteral("/还原前的病例数据"))) << said.toStdString();
            EXPECT_EQ(folder_contents(case_folder()), restored());
            EXPECT_EQ(folder_contents(kept), replaced(before));
            EXPECT_TRUE(trash_contents().empty());
            EXPECT_EQ(beside_case_folder(), beside + QStringList{QFileInfo(kept).fileName()});
        } else {
            outcomes.insert(QStringLiteral("failed"));
            EXPECT_TRUE(said.startsWith(QStringLiteral("还原失败！"))) << said.toStdString();
            EXPECT_TRUE(said.endsWith(QStringLiteral("原有数据未改动。"))) << said.toStdString();
            EXPECT_EQ(folder_contents(case_folder()), before);
            EXPECT_TRUE(trash_contents().empty());
            EXPECT_EQ(beside_case_folder(), beside);
        }
        services.boxes.clear();
        shell::finish_interrupted_restores(case_folder().toStdString());
        EXPECT_TRUE(services.boxes.empty()) << services.box_texts().join("\n").toStdString();
    }
    EXPECT_EQ(outcomes, (std::set<QString>{"failed", "kept", "trash"}));
}

// The case folder a link to a folder on another disk: the restore stages
// beside that folder, on its disk, and replaces the files there (the link
// stays). A link to the root of another disk leaves no room beside it on
// that disk: the restore says so and changes nothing.
TEST_F(Restore, ACaseFolderThatLeadsToAnotherDiskIsRestoredThereOrTheCauseIsSaid) {
    engine::databases().close_all();
    const auto before = folder_contents(case_folder());
    std::map<QString, QByteArray> replaced_by_name;
    for (const auto& [name, bytes] : replaced(before)) replaced_by_name[QFileInfo(name).fileName()] = bytes;
    testing_support::SmallDisk disk(4 << 20);
    ASSERT_TRUE(disk.mounted()) << disk.why_not();
    const QString other = QString::fromStdString(disk.path());
    // A file on the other disk goes to the trash of that disk.
    const QString other_trash = other + QStringLiteral("/.Trash-") + QString::number(::getuid()) + QStringLiteral("/files");
    const QString link = program + QStringLiteral("/病例数据");
    const struct {
        const char* what;
        QString target;
        QString message;
    } cases[] = {
        {"a folder on another disk", other + QStringLiteral("/病例数据"), QStringLiteral("还原成功！")},
        {"the root of another disk", other,
         QStringLiteral("还原失败！“") + other +
             QStringLiteral("”位于另一个磁盘分区上，还原无法在同一分区内暂存并替换其中的文件。原有数据未改动。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& entry : QDir(other).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            QDir(other + "/" + entry).removeRecursively();
        QDir(link).removeRecursively();
        QFile::remove(link);
        for (const auto& [name, bytes] : before) ASSERT_TRUE(write_file(c.target + "/" + name, bytes));
        ASSERT_TRUE(QFile::link(c.target, link));
        before_beside = beside_case_folder();
        services.boxes.clear();
        services.file_dialog_results.push_back(archive);
        EXPECT_THROW(shell::restore_backup(nullptr, backups, zip), EndedAtOnce);
        EXPECT_EQ(services.box_texts(), QStringList{c.message});
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        const bool restored_there = c.message == QStringLiteral("还原成功！");
        EXPECT_EQ(folder_contents(case_folder()), restored_there ? restored() : before);
        const std::map<QString, QByteArray> nothing;
        EXPECT_EQ(folder_contents(other_trash), restored_there ? replaced_by_name : nothing);
        // No staging folder stays on either disk.
        EXPECT_EQ(beside_case_folder(), before_beside);
        EXPECT_TRUE(QDir(QFileInfo(c.target).path()).entryList({QStringLiteral(".mervo-restore-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }
}

// ---- archives whose contents are wrong ----

using backuptest::ArchiveEntry;

// The bytes of a new patient database with the given layout and password.
QByteArray database_bytes(const QString& folder, const std::vector<engine::FieldDef>& layout, const std::string& password) {
    const std::string path = (folder + "/made.edb").toStdString();
    QFile::remove(QString::fromStdString(path));
    if (!engine::Database::create(path, layout, password)) return {};
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(Restore, ArchivesWithWrongContentsAreRefusedBeforeAnythingIsReplaced) {
    const QByteArray patients = backed_up.at(QStringLiteral("个人信息.edb"));
    const QByteArray cases = backed_up.at(QStringLiteral("病例信息.edb"));
    const QString made = root.filePath(QStringLiteral("made"));
    QDir().mkpath(made);
    const QByteArray other_password = database_bytes(made, records::patient_layout(), "另一个密码");
    const QByteArray other_layout = database_bytes(made, records::physician_layout(), records::database_password());
    ASSERT_FALSE(other_password.isEmpty());
    ASSERT_FALSE(other_layout.isEmpty());
    const QString bad_patients = QStringLiteral(
        "还原失败！备份中的“个人信息.edb”无法用本系统的密码打开，或不是本系统的数据库。原有数据未改动。");
    const QString no_case_data = QStringLiteral(
        "还原失败！备份中没有病例数据库（个人信息.edb、病例信息.edb、医师信息.edb）。原有数据未改动。");
    const QString no_room = QStringLiteral("还原失败！磁盘剩余空间不足以展开该备份。原有数据未改动。");
    // A case database with many records and one page in the middle overwritten.
    QByteArray damaged_cases;
    {
        const std::string path = (made + "/cases.edb").toStdString();
        ASSERT_TRUE(engine::Database::create(path, records::case_record_layout(), records::database_password()));
        auto db = testing_support::open_database(path, records::database_password());
        ASSERT_NE(db, nullptr);
        std::vector<std::vector<engine::Value>> rows;
        for (int i = 0; i < 200; ++i) {
            std::vector<engine::Value> record = {"Z" + std::to_string(i)};
            for (int field = 2; field <= 10; ++field) record.emplace_back(std::string(300, 'a' + i % 26));
            record.emplace_back(std::string("李医生"));
            record.emplace_back(common::DateTime::from_parts(2026, 3, 6, 9, 30, 0));
            record.emplace_back(std::string("key-张三"));
            record.emplace_back(int32_t{30});
            rows.push_back(std::move(record));
        }
        ASSERT_TRUE(db->add_records(rows));
        db.reset();
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        damaged_cases = file.readAll();
        ASSERT_GT(damaged_cases.size(), 16 * 4096);
        damaged_cases.replace(8 * 4096, 4096, QByteArray(4096, '\x5a'));
    }
    // Hostile directories: claims whose sum overflows to a few bytes, and
    // more entries than any backup holds.
    const std::vector<ArchiveEntry> overflowing = {{.name = "个人信息.edb", .data = "x", .claimed_size = 4096},
                                                   {.name = "a", .data = "x", .claimed_size = uint64_t{1} << 63},
                                                   {.name = "b", .data = "x", .claimed_size = uint64_t{1} << 63}};
    std::vector<ArchiveEntry> crowded = {{"个人信息.edb", patients}};
    for (int i = 0; i < 10000; ++i) crowded.push_back({"附件/" + std::to_string(i) + ".txt", "x"});
    const struct {
        const char* what;
        std::vector<ArchiveEntry> entries;
        QString message;
    } cases_[] = {
        {"junk", {{"个人信息.edb", "not a database"}, {"病例信息.edb", cases}}, bad_patients},
        {"a folder", {{"个人信息.edb/x.txt", "x"}, {"病例信息.edb", cases}}, bad_patients},
        {"a duplicate whose last copy is junk", {{"个人信息.edb", patients}, {"个人信息.edb", "junk"}}, bad_patients},
        {"another password", {{"个人信息.edb", other_password}}, bad_patients},
        {"another layout", {{"个人信息.edb", other_layout}}, bad_patients},
        {"no case database", {{"readme.txt", "hello"}}, no_case_data},
        {"two folders deep", {{"a/病例数据/个人信息.edb", patients}}, no_case_data},
        {"larger than the disk", {{.name = "个人信息.edb", .data = "x", .claimed_size = uint64_t{1} << 60}}, no_room},
        {"claims that overflow", overflowing, no_room},
        {"too many entries", crowded,
         QStringLiteral("还原失败！备份文件中的文件超过10000个，不是本系统的备份。原有数据未改动。")},
        {"a page overwritten", {{"个人信息.edb", patients}, {"病例信息.edb", damaged_cases}},
         QStringLiteral("还原失败！备份中的“病例信息.edb”已损坏（数据库完整性检查未通过）。原有数据未改动。")},
    };
    engine::databases().close_all();
    const auto before = folder_contents(case_folder());
    before_beside = beside_case_folder();
    for (const auto& c : cases_) {
        SCOPED_TRACE(c.what);
        const QString path = backups + "/" + QString::fromUtf8(c.what) + ".zip";
        ASSERT_TRUE(backuptest::make_archive(path, c.entries));
        services.boxes.clear();
        services.file_dialog_results.push_back(path);
        EXPECT_THROW(shell::restore_backup(nullptr, backups, zip), EndedAtOnce);
        expect_failed_and_unchanged(before, c.message);
        EXPECT_TRUE(trash_contents().empty());
    }
}

TEST_F(Restore, AnArchiveOfTheCaseFolderItselfIsRecognised) {
    // A zip made by hand of the folder 病例数据, one level deep.
    std::vector<ArchiveEntry> entries;
    for (const auto& [name, bytes] : backed_up) entries.push_back({"病例数据/" + name.toStdString(), bytes});
    const QString by_hand = backups + "/by hand.zip";
    ASSERT_TRUE(backuptest::make_archive(by_hand, entries));
    services.file_dialog_results.push_back(by_hand);
    EXPECT_THROW(shell::restore_backup(nullptr, backups, zip), EndedAtOnce);
    EXPECT_EQ(services.box_texts(), QStringList{"还原成功！"});
    EXPECT_EQ(folder_contents(case_folder()), restored());
    records::open_all_databases(frame::app().case_data_folder, frame::app().phrase_folder);
    EXPECT_EQ(patient_names(), std::vector<std::string>{"张三"});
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
        std::vector<engine::Value> record = {std::string("Z1"), std::string("头痛")};
        for (int i = 0; i < 8; ++i) record.emplace_back(std::string());
        record.emplace_back(std::string("李医生"));
        record.emplace_back(common::DateTime::from_parts(2026, 3, 6, 9, 30, 0));
        record.emplace_back(std::string("key-张三"));
        record.emplace_back(30);
        ASSERT_TRUE(engine::databases().get("数据2")->add_record(record));
        ASSERT_TRUE(engine::databases().get("数据4")->add_record({1, 2, std::string("短语")}));
    }
    std::vector<int> counts() {
        std::vector<int> c;
        for (const char* alias : {"数据1", "数据2", "数据3", "数据4"}) {
            engine::Database* db = engine::databases().get(alias);
            c.push_back(db ? db->record_count().value() : -1);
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
        if (cancelled_at == 1) services.answers.push_back(services::MsgAnswer::Ok);
        services.answers.push_back(services::MsgAnswer::Cancel);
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
        EXPECT_THAT(services.boxes[i], IsBox(::testing::_, QStringLiteral("重要提示"), services::MsgIcon::Warning));
        EXPECT_EQ(services.boxes[i].buttons, services::MsgButtons::OkCancel);
    }
    EXPECT_EQ(services.boxes[0].text, first);
    EXPECT_EQ(services.boxes[1].text, second);
    EXPECT_THAT(services.boxes[2], IsBox(QStringLiteral("已清空全部患者及医师数据。"), QStringLiteral("恭喜"), services::MsgIcon::Information));
    EXPECT_EQ(counts(), (std::vector<int>{0, 0, 0, 1}));  // the phrases stay
    EXPECT_EQ(setting("备份目录"), "/x");                 // and so do the settings
    EXPECT_EQ(services.started.size(), 1);
    EXPECT_TRUE(services.started[0].startsWith(program + "/mervo_restart "));
}

// All three files are emptied or none: a failure on the second leaves the
// first as it was.
TEST_F(ClearAll, AFailedRemovalEndsTheProgramWithItsMessageAndChangesNothing) {
    engine::databases().close("数据2");
    engine::databases().set_current("数据4");  // the failure must not clear another database
    EXPECT_THROW(shell::clear_all_data(nullptr), EndedAtOnce);
    EXPECT_EQ(services.box_texts().last(), QStringLiteral("清空数据2失败"));
    EXPECT_THAT(services.boxes.back(), IsBox(::testing::_, QStringLiteral("错误"), services::MsgIcon::Error));
    EXPECT_EQ(counts(), (std::vector<int>{1, -1, 1, 1}));
    EXPECT_TRUE(services.started.isEmpty());
}

// Another program holds the case file (it writes there longer than the busy
// timeout): the clearing names that file and leaves all three as they were.
TEST_F(ClearAll, AFileAnotherProgramHoldsLeavesAllThreeAsTheyWere) {
    QProcess holder;
    holder.start(QStringLiteral(RECORD_DB_WRITER),
                 {QStringLiteral("hold"), QString::fromStdString(engine::databases().get("数据2")->path()),
                  QString::fromStdString(records::database_password())});
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("1"));  // it holds the file now
    EXPECT_THROW(shell::clear_all_data(nullptr), EndedAtOnce);
    EXPECT_EQ(services.box_texts().last(), QStringLiteral("清空数据2失败"));
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_TRUE(services.started.isEmpty());
    holder.closeWriteChannel();
    EXPECT_TRUE(holder.waitForFinished(30000));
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

// A file sent to the trash lies there until it is put back in its place.
TEST_F(BackupTest, AFileSentToTheTrashGoesBackToItsPlace) {
    engine::databases().close_all();
    const QString folder = root.filePath(QStringLiteral("folder"));
    for (const char* name : {"a.edb", "b.edb"}) ASSERT_TRUE(write_file(folder + "/" + name, name));

    std::vector<shell::TrashedFile> trashed;
    for (const char* name : {"a.edb", "b.edb"}) {
        QString in_trash;
        ASSERT_TRUE(shell::send_file_to_recycle_bin(folder + "/" + name, &in_trash)) << name;
        EXPECT_TRUE(QFileInfo::exists(in_trash)) << name;
        trashed.push_back({folder + "/" + name, in_trash});
    }
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());

    shell::put_back_from_trash(trashed);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.edb", "b.edb"}));
    for (const shell::TrashedFile& file : trashed) EXPECT_FALSE(QFileInfo::exists(file.in_trash));
}

}  // namespace
