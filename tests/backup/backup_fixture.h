/*
 * A fixture for the backup tests and two file helpers. DialogServices extends the scripted
 * services: it records every open and save dialog, and it can run a callback as each message box
 * appears. BackupTest builds the program folder and its subfolders, redirects HOME, XDG_DATA_HOME
 * and the working folder into the test's temporary folder, then creates and opens the databases.
 * TearDown clears the shell and progress callbacks and restores the saved environment and working
 * folder. The accessors read and write the settings file's 数据库 section and add patient and
 * physician records.
 */
#pragma once
// A private program folder with the eleven databases created and open,
// scripted services that also record the file dialogs, and the trash and the
// home folder redirected into the program folder.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "records/records.h"
#include "main/frame/app_context.h"
#include "main/shell/backup.h"
#include "main/shell/backup_archive.h"
#include "main/frame/hooks.h"
#include "main/shell/restore.h"
#include "main/shell/restore_archive.h"
#include "ui/progress.h"
#include "engine/record_db.h"
#include "engine/settings_file.h"
#include "ui/window_base.h"
#include "tests/support/program_fixture.h"
#include "tests/support/scripted_services.h"

namespace backuptest {

// One recorded file dialog: its kind ("open" or "save") and the arguments it was given.
struct DialogCall {
    QString kind, title, folder, filter;
};

// Records each call, then lets the scripted base class give the answer, so the scripted answers
// still decide the result.
class DialogServices : public testing_support::ScriptedServices {
public:
    std::vector<DialogCall> dialogs;
    std::function<void(const QString& text)> on_box;  // called as each box shows

    services::MsgAnswer message_box(const QString& text, const QString& title, services::MsgIcon icon, services::MsgButtons buttons,
                              QWidget* parent) override {
        // The callback runs before the box is answered, so a test can inspect the program's state
        // at the moment the box appears.
        if (on_box) on_box(text);
        return ScriptedServices::message_box(text, title, icon, buttons, parent);
    }
    QString open_file_name(QWidget* parent, const QString& title, const QString& folder,
                           const QString& filter) override {
        dialogs.push_back({QStringLiteral("open"), title, folder, filter});
        return ScriptedServices::open_file_name(parent, title, folder, filter);
    }
    QString save_file_name(QWidget* parent, const QString& title, const QString& folder,
                           const QString& filter) override {
        dialogs.push_back({QStringLiteral("save"), title, folder, filter});
        return ScriptedServices::save_file_name(parent, title, folder, filter);
    }
};

// Bytes of every file below a folder, by relative path.
inline std::map<QString, QByteArray> folder_contents(const QString& folder) {
    // The traversal uses an explicit stack rather than recursion. Hidden entries are included, and
    // keys are relative to the starting folder. A file that cannot be opened is left out rather
    // than failing the call.
    std::map<QString, QByteArray> contents;
    const QDir root(folder);
    std::vector<QString> stack{folder};
    while (!stack.empty()) {
        const QString current = stack.back();
        stack.pop_back();
        const QDir dir(current);
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (info.isDir()) {
                stack.push_back(info.filePath());
                continue;
            }
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly)) contents[root.relativeFilePath(info.filePath())] = file.readAll();
        }
    }
    return contents;
}

inline bool write_file(const QString& path, const QByteArray& bytes) {
    // Missing parent folders are made first. The result is true only if the file opened and every
    // byte was written.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The program folder lies in a folder of its own below the test's folder.
class BackupTest : public testing_support::ProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        // The folder name holds non-ASCII characters and a space, so every path the backup code
        // builds is exercised with both.
        program = root.filePath(QStringLiteral("程序 目录"));
        set_program_folders(program.toStdString());
        set_entry_text_format();
        const auto& a = frame::app();
        for (const char* sub : {"病例数据", "资源数据", "快捷短语"}) QDir(program).mkpath(QString::fromUtf8(sub));
        // The trash and the home folder lie in the test's own folder.
        home = root.filePath(QStringLiteral("home"));
        QDir().mkpath(home);
        // The previous values are kept so TearDown can restore them; a variable that was not set
        // reads as null and is unset again there.
        saved_home = qgetenv("HOME");
        saved_data_home = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/share")).toUtf8());
        // Whatever a file routine might drop into the working folder stays here too.
        saved_current = QDir::currentPath();
        QDir::setCurrent(root.path());
        // The program's own executable, as the restart looks for it.
        ASSERT_TRUE(write_file(program + "/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName(), "x"));
        // The databases are created before they are opened; SetUp leaves all of them open.
        records::create_missing_databases(a.case_data_folder, a.phrase_folder);
        records::open_all_databases(a.case_data_folder, a.phrase_folder);
        backups = root.filePath(QStringLiteral("备份"));
        QDir().mkpath(backups);
    }

    // The trash, pause and progress callbacks are cleared first, so none of them still points into
    // a finished test.
    void TearDown() override {
        shell::set_trash_function({});
        shell::set_pause_function({});
        ui::set_progress_observer({});
        ProgramFixture::TearDown();
        QDir::setCurrent(saved_current);
        qputenv("HOME", saved_home);
        if (saved_data_home.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", saved_data_home);
    }

    // resource_folder is joined without a separator, so it must already end with one.
    std::string settings() const { return frame::app().resource_folder + "mervo_setting.ini"; }
    std::string setting(const char* key) const { return engine::read_setting(settings(), "数据库", key); }
    // ASSERT_TRUE only returns from this helper, so a failed write stops the helper but not the
    // calling test.
    void set(const char* key, const std::string& value) {
        ASSERT_TRUE(engine::write_setting(settings(), "数据库", key, value));
    }
    QString case_folder() const { return QString::fromStdString(frame::app().case_data_folder); }
    QString trash_files() const { return home + QStringLiteral("/share/Trash/files"); }

    // The tenth field, "key-" plus the name, is the patient key at column 10 that the snapshot
    // check later reads.
    void add_patient(const std::string& name) {
        ASSERT_TRUE(engine::databases().get("数据1")->add_record(
            {name, 0, 30, std::string("汉族"), 1, std::string("13800001111"), std::string(), std::string(),
             std::string(), "key-" + name, std::string()}));
    }
    void add_physician(const std::string& name) {
        ASSERT_TRUE(engine::databases().get("数据3")->add_record(
            {name, 0, std::string("13900002222"), std::string("工号1"), std::string(), std::string()}));
    }
    // Counts the databases of records::database_files() whose alias has an open database; SetUp
    // leaves 11 open.
    int open_database_count() const {
        int open = 0;
        for (const auto& file : records::database_files()) open += engine::databases().get(file.alias) != nullptr;
        return open;
    }
    // The zip archives in the backup folder.
    QStringList archives() const { return QDir(backups).entryList({QStringLiteral("*")}, QDir::Files | QDir::Hidden); }

    backuptest::DialogServices services;
    // The ProgramFixture's temporary folder under another name; everything the tests write lies
    // below it.
    QTemporaryDir& root = folder;  // the test's own folder
    QString program, home, backups;
    QByteArray saved_home, saved_data_home;
    QString saved_current;
};

}  // namespace backuptest
