// 窗口_数据备份还原设置: its controls, the loading of the settings, each
// handler with its messages and settings writes, and its keys.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QtTest/QTest>
#include <functional>
#include <memory>

#include "main/shell/after_save_backup.h"
#include "main/shell/backup_window.h"
#include "ui/progress.h"
#include "tests/backup/backup_fixture.h"
#include "tests/support/small_disk.h"
#include "tests/support/message_box.h"

using testing_support::IsBox;

using backuptest::BackupTest;
using testing_support::EndedAtOnce;

namespace {

// Each test writes its settings with set before calling open_window, because the window reads them
// while it is built. The tests then drive the window's handlers and check message boxes, dialogs
// and settings through services and setting.
class BackupWindow : public BackupTest {
protected:
    // make_unique replaces any earlier window, so in a loop each pass destroys the previous window
    // and loads the settings written just before it.
    void open_window() {
        window = std::make_unique<shell::BackupSettingsWindow>();
        window->show();
    }
    // The window is destroyed before the base TearDown runs, so none of its handlers can run
    // against fixture state that is already gone.
    void TearDown() override {
        window.reset();
        BackupTest::TearDown();
    }
    // Makes every settings write fail from now on.
    void break_settings_file() { frame::app().resource_folder = program.toStdString() + "/no such folder/"; }

    // Null until open_window; owned here so that reset can close the window at any point in a
    // test.
    std::unique_ptr<shell::BackupSettingsWindow> window;
};

// Checks object names, captions, accessible names, label buddies, the combo box entries and the
// default-button flags of the window's controls.
TEST_F(BackupWindow, ControlsCarryTheirNamesAndCaptions) {
    open_window();
    EXPECT_EQ(window->objectName(), QStringLiteral("窗口_数据备份还原设置"));
    EXPECT_TRUE(window->windowTitle().isEmpty());
    const struct {
        QWidget* control;
        const char* name;
        const char* caption;
    } controls[] = {
        {window->按钮_浏览自动备份数据库目录, "按钮_浏览自动备份数据库目录", "浏览"},
        {window->按钮_立即备份, "按钮_立即备份", "立即备份"},
        {window->按钮_还原数据库, "按钮_还原数据库", "还原备份数据"},
        {window->按钮_清空数据库, "按钮_清空数据库", "清空全部数据"},
        {window->按钮_打开数据文件夹, "按钮_打开数据文件夹", "打开数据文件夹"},
        {window->按钮_打开备份文件夹, "按钮_打开备份文件夹", "打开备份文件夹"},
        {window->按钮_取消, "按钮_取消", "关闭"},
        {window->选择框_自动备份开关, "选择框_自动备份开关", "开启自动备份"},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(c.control->objectName(), QString::fromUtf8(c.name));
        // text() is read through QAbstractButton, so every entry in controls must be a button or a
        // check box; adding another kind of widget to the list would make this cast wrong.
        EXPECT_EQ(static_cast<QAbstractButton*>(c.control)->text(), QString::fromUtf8(c.caption));
        // The control's name is streamed into the failure message, so an empty accessible name
        // says which control it belongs to.
        EXPECT_FALSE(c.control->accessibleName().isEmpty()) << c.name;
    }
    EXPECT_EQ(window->透明标签1->text(), QStringLiteral("自动备份目录："));
    EXPECT_EQ(window->透明标签2->text(), QStringLiteral("备份方式："));
    EXPECT_EQ(window->分组框1->title(), QStringLiteral("数据库自动备份目录"));
    EXPECT_EQ(window->分组框2->title(), QStringLiteral("备份方式"));
    EXPECT_TRUE(window->编辑框_自动备份目录->isReadOnly());
    // With a buddy set, the label's shortcut moves focus to the field it names.
    EXPECT_EQ(window->透明标签1->buddy(), window->编辑框_自动备份目录);
    EXPECT_EQ(window->透明标签2->buddy(), window->组合框_备份方式);
    QStringList items;
    for (int i = 0; i < window->组合框_备份方式->count(); ++i) items << window->组合框_备份方式->itemText(i);
    EXPECT_EQ(items, (QStringList{"每天首次退出程序时", "每天首次启动程序时", "新建数据时(不推荐)"}));
    // The group boxes lie wholly behind the controls that cover them.
    EXPECT_TRUE(window->编辑框_自动备份目录->geometry().contains(window->分组框1->geometry()));
    EXPECT_TRUE(window->组合框_备份方式->geometry().contains(window->分组框2->geometry()));
    // No push button may be default or autoDefault; otherwise Enter pressed on one button could
    // fire another one, which test 384 rules out.
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        EXPECT_FALSE(b->autoDefault()) << b->objectName().toStdString();
        EXPECT_FALSE(b->isDefault());
    }
}

// toPlainText gives plain \n line breaks, so each one is widened to \r\n before comparing with
// kBackupHintText; six separators mean seven lines.
TEST_F(BackupWindow, TheHintHoldsItsSevenLinesInTheEntryFormat) {
    open_window();
    QString text = window->编辑框_提示->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    EXPECT_EQ(text, QString::fromUtf8(shell::kBackupHintText));
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 6);
    EXPECT_TRUE(text.startsWith(QStringLiteral("提示：\r\n1、自动备份需您设置")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("清空数据将会删除全部的医师数据及患者的全部数据。")));
    // A cursor moved to End reports the format of the last character, so this checks that the
    // 21-point black text reaches the end of the hint.
    QTextCursor cursor(window->编辑框_提示->document());
    cursor.movePosition(QTextCursor::End);
    EXPECT_EQ(cursor.charFormat().fontPointSize(), 21);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(0, 0, 0));
}

// Each case gives a stored mode, the index the combo box should show and the value the mode should
// hold after loading. For example, "3" and "真" are out of range, so they show index 0 and the
// setting is rewritten to "0"; an empty mode is also stored as "0".
TEST_F(BackupWindow, LoadingShowsTheSettingsAndRepairsAnUnknownMode) {
    const struct {
        const char* mode;
        int index;
        const char* stored;
    } cases[] = {{"", 0, "0"}, {"0", 0, "0"}, {"1", 1, "1"}, {"2", 2, "2"}, {"3", 0, "0"}, {"真", 0, "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        set("备份方式", c.mode);
        set("今日备份", "202636");
        set("备份开关", c.index == 1 ? "真" : "假");
        set("备份目录", "/某处/备份");
        open_window();
        EXPECT_EQ(window->组合框_备份方式->currentIndex(), c.index);
        EXPECT_EQ(setting("备份方式"), c.stored);
        EXPECT_EQ(setting("今日备份"), "202636");  // loading is no change of the mode
        // 备份开关 is set to "真" only in the index-1 case, so the check box must be ticked only there.
        EXPECT_EQ(window->选择框_自动备份开关->isChecked(), c.index == 1);
        EXPECT_EQ(window->编辑框_自动备份目录->text(), QStringLiteral("/某处/备份"));
    }
    // Repairing an unknown mode while loading shows no message box.
    EXPECT_TRUE(services.boxes.empty());
}

// The switch is off ("假"), yet backup_now still makes one archive. on_box records how many
// databases are open at the moment the success box appears.
TEST_F(BackupWindow, BackupNowRunsWhateverTheSwitchAndReopensAllDatabases) {
    set("备份目录", backups.toStdString());
    set("备份开关", "假");
    set("备份方式", "1");
    set("今日备份", "20251");
    open_window();
    add_patient("张三");
    int open_when_told = -1;
    services.on_box = [&](const QString&) { open_when_told = open_database_count(); };
    window->backup_now();
    EXPECT_EQ(archives().size(), 1);
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("备份成功！"), QStringLiteral("恭喜"), services::MsgIcon::Information));
    EXPECT_EQ(open_when_told, 11);  // the message follows the reopening
    // A manual backup leaves the day key exactly as it was stored.
    EXPECT_EQ(setting("今日备份"), "20251");
    EXPECT_TRUE(window->isVisible());
}

// The progress observer records the accessible name of each progress widget as it is shown. The
// restore uses the archive that backup_now made just before, queued as the dialog's answer.
TEST_F(BackupWindow, BackupRestoreAndClearingShowTheirProgress) {
    set("备份目录", backups.toStdString());
    open_window();
    QStringList shown;
    ui::set_progress_observer([&](QWidget* w) { shown << w->accessibleName(); });
    window->backup_now();
    services.file_dialog_results.push_back(backups + "/" + archives().value(0));
    EXPECT_THROW(window->restore_backup(), EndedAtOnce);  // restored: the restart ends the program
    // The databases are opened again here, so clear_all_data runs with them open.
    records::open_all_databases(frame::app().case_data_folder, frame::app().phrase_folder);
    EXPECT_THROW(window->clear_all_data(), EndedAtOnce);
    ui::set_progress_observer({});
    EXPECT_EQ(shown, (QStringList{"正在备份数据，请稍候……", "正在还原数据，请稍候……", "正在清空数据，请稍候……"}));
    // Only the first two box texts are compared; whatever clearing shows after them is not
    // checked.
    EXPECT_EQ(services.box_texts().mid(0, 2), (QStringList{"备份成功！", "还原成功！"}));
}

// The folder "gone" is never created, so the backup fails. The program then ends with no database
// left open.
TEST_F(BackupWindow, AFailedBackupNowEndsWithTheDatabasesClosed) {
    set("备份目录", (backups + "/gone").toStdString());
    open_window();
    EXPECT_THROW(window->backup_now(), EndedAtOnce);
    EXPECT_EQ(services.box_texts(),
              QStringList{"自动备份数据失败，请检查设置的自动备份目录是否存在，或重新设置备份目录。"});
    EXPECT_EQ(services.boxes[0].title, QStringLiteral("错误"));
    EXPECT_EQ(open_database_count(), 0);
}

// A small disk of the test's own, filled up: under the backup folder the
// backup says that the disk is full and where, and the program goes on with
// its databases open again; under the case data the backup needs no room
// there at all (the databases go into the archive without a copy).
TEST_F(BackupWindow, AFullDiskIsToldWithItsFolderAndTheProgramGoesOn) {
    // 4 << 20 is a 4 MiB disk. The three cases vary where the disk is: under the backup folder for
    // a manual backup, under the backup folder for the backup after a save, and under the case
    // data.
    testing_support::SmallDisk disk(4 << 20);
    ASSERT_TRUE(disk.mounted()) << disk.why_not();
    const QString on_disk = QString::fromStdString(disk.path());
    const struct {
        const char* what;
        bool backup_folder_on_disk;
        bool after_save;  // the backup after a save (the databases stay open) instead of 立即备份
    } cases[] = {{"the backup folder", true, false}, {"the backup folder, after a save", true, true},
                 {"the case data", false, false}};
    add_patient("张三");
    // All databases are closed once before the loop, so each case reopens them at 199 after its
    // folder setup.
    engine::databases().close_all();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Frees the room that the previous case filled and forgets its boxes, so each case starts
        // from an empty, writable disk.
        disk.free_up();
        services.boxes.clear();
        // The one on the small disk: the backup folder, or the case folder (a copy).
        const QString backup_folder = c.backup_folder_on_disk ? on_disk + "/备份" : backups;
        ASSERT_TRUE(QDir().mkpath(backup_folder));
        set("备份目录", backup_folder.toStdString());
        // Only the case-data case copies every file of the case folder onto the small disk and
        // points case_data_folder at the copy; the backup folder stays on the ordinary disk.
        if (!c.backup_folder_on_disk) {
            const QString moved = on_disk + "/病例数据/";
            for (const auto& [name, bytes] : backuptest::folder_contents(case_folder()))
                ASSERT_TRUE(backuptest::write_file(moved + name, bytes));
            frame::app().case_data_folder = moved.toStdString();
        }
        records::open_all_databases(frame::app().case_data_folder, frame::app().phrase_folder);
        // The disk is filled only after the databases are opened, so their files are already in
        // place when no room is left.
        ASSERT_TRUE(disk.fill());
        open_window();
        // Neither ends the program.
        if (c.after_save) {
            set("备份开关", "真");
            set("备份方式", "2");
            // With the switch on and mode "2", after_save_backup is expected to return true even
            // though the disk is full.
            EXPECT_TRUE(shell::after_save_backup());
        } else {
            window->backup_now();
        }
        // QDir::Hidden is included so that a leftover hidden temporary file would also count.
        const QStringList made = QDir(backup_folder).entryList(QDir::Files | QDir::Hidden);
        if (!c.backup_folder_on_disk) {
            EXPECT_EQ(services.box_texts(), QStringList{"备份成功！"});
            EXPECT_EQ(made.size(), 1);
        } else {
            EXPECT_EQ(services.box_texts(),
                      QStringList{"备份数据失败：磁盘空间已满，无法在“" + backup_folder +
                                  "”中写入备份。请清理该磁盘，或重新设置备份目录。"});
            EXPECT_EQ(services.boxes[0].title, QStringLiteral("错误"));
            EXPECT_TRUE(made.isEmpty()) << made.join(", ").toStdString();  // neither an archive nor its temporary
        }
        // In every case all 11 databases are open again afterwards, and the one record added
        // before the loop is still in 数据1.
        EXPECT_EQ(open_database_count(), 11);
        EXPECT_EQ(engine::databases().get("数据1")->record_count().value(), 1);
        // The window is dropped and all databases closed, so the next case starts just as the
        // loop's first case did.
        window.reset();
        engine::databases().close_all();
    }
}

// No backup folder is stored, so pressing the switch first shows a message and then opens a save
// dialog. No dialog result is queued, so the dialog is cancelled.
TEST_F(BackupWindow, TheSwitchWithoutAFolderAsksForOneAndWritesNothing) {
    open_window();
    // Starting at true means a false here can only come from on_box reading the box while the
    // message is shown.
    bool on_while_told = true;  // the box as the user hears it while the message is read
    services.on_box = [&](const QString&) {
        on_while_told = window->选择框_自动备份开关->isChecked();
    };
    window->选择框_自动备份开关->click();  // the dialog is cancelled
    services.on_box = nullptr;
    EXPECT_FALSE(on_while_told);
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("请选择自动备份目录后在开启自动备份。"), QStringLiteral("提示"), services::MsgIcon::Information));
    ASSERT_EQ(services.dialogs.size(), 1u);
    EXPECT_EQ(services.dialogs[0].kind, QStringLiteral("save"));
    // An empty value means the switch was never written.
    EXPECT_EQ(setting("备份开关"), "");
    // The box shows the switch as stored, never "on" while it is off.
    EXPECT_FALSE(window->选择框_自动备份开关->isChecked());

    // Whatever the dialog does: a folder chosen there still leaves the switch
    // alone, and the box says so; the next press switches it on.
    services.file_dialog_results.push_back(root.filePath(QStringLiteral("新备份")));
    window->选择框_自动备份开关->click();
    // The folder chosen in the dialog is stored, but the switch is not written and stays unticked.
    EXPECT_EQ(setting("备份目录"), root.filePath(QStringLiteral("新备份")).toStdString());
    EXPECT_EQ(setting("备份开关"), "");
    EXPECT_FALSE(window->选择框_自动备份开关->isChecked());
    window->选择框_自动备份开关->click();
    EXPECT_EQ(setting("备份开关"), "真");
    EXPECT_TRUE(window->选择框_自动备份开关->isChecked());
}

// Each click flips the box and writes "真" or "假" at once, with no message while a folder is
// stored.
TEST_F(BackupWindow, TheSwitchWritesTrueAndFalse) {
    set("备份目录", backups.toStdString());
    open_window();
    window->选择框_自动备份开关->click();
    EXPECT_EQ(setting("备份开关"), "真");
    window->选择框_自动备份开关->click();
    EXPECT_EQ(setting("备份开关"), "假");
    EXPECT_TRUE(services.boxes.empty());

    break_settings_file();
    // Toggling and then emitting clicked repeats the two steps of a click, so the exception from
    // the failed write leaves through the emit that EXPECT_THROW wraps.
    window->选择框_自动备份开关->toggle();  // what a click does before it tells (see EndedAtOnce)
    EXPECT_THROW(emit window->选择框_自动备份开关->clicked(true), EndedAtOnce);
    EXPECT_EQ(services.box_texts(), QStringList{"写配置项失败。"});
    EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("错误"), services::MsgIcon::Error));
}

// With no stored folder the dialog opens without a question. The chosen name contains a space and
// does not exist yet; it must be created, stored and shown.
TEST_F(BackupWindow, ChoosingANewFolderCreatesAndStoresIt) {
    open_window();
    const QString chosen = root.filePath(QStringLiteral("新的 备份"));
    services.file_dialog_results.push_back(chosen);
    window->choose_backup_folder();
    EXPECT_TRUE(services.boxes.empty());  // no folder yet: no question
    ASSERT_EQ(services.dialogs.size(), 1u);
    EXPECT_EQ(services.dialogs[0].kind, QStringLiteral("save"));
    EXPECT_EQ(services.dialogs[0].title, QStringLiteral("请选择数据库备份目录"));
    EXPECT_EQ(services.dialogs[0].filter, QStringLiteral("备份文件(*.zip)"));
    // Only the end of the dialog's starting folder is checked; the part before it is not fixed
    // here.
    EXPECT_TRUE(services.dialogs[0].folder.endsWith(QStringLiteral("/mervo病例管理数据备份")));
    EXPECT_TRUE(QFileInfo(chosen).isDir());
    EXPECT_EQ(setting("备份目录"), chosen.toStdString());
    EXPECT_EQ(window->编辑框_自动备份目录->text(), chosen);
}

TEST_F(BackupWindow, AFolderInsideTheCaseFolderIsRefused) {
    open_window();
    // Inside the case folder, also when named through a link to the program folder.
    const QString link = root.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(program, link));
    for (const QString& chosen :
         {case_folder() + "备份", case_folder() + "a/b", case_folder(), link + "/病例数据/备份"}) {
        SCOPED_TRACE(chosen.toStdString());
        services.boxes.clear();
        services.file_dialog_results.push_back(chosen);
        window->choose_backup_folder();
        EXPECT_EQ(services.box_texts(),
                  QStringList{"备份目录不能设在病例数据文件夹之内，否则每次备份都会把以前的备份再装进去。请重新选择备份目录。"});
        EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("错误"), services::MsgIcon::Error));
        EXPECT_EQ(setting("备份目录"), "");
        EXPECT_TRUE(window->编辑框_自动备份目录->text().isEmpty());
    }
    // The refused choices must not create any folder inside the case folder, not even "a/b".
    EXPECT_EQ(QDir(case_folder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    // Beside it is fine.
    services.boxes.clear();
    // A folder beside the case folder, inside the program folder, is accepted without any box.
    services.file_dialog_results.push_back(program + "/备份");
    window->choose_backup_folder();
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_EQ(setting("备份目录"), (program + "/备份").toStdString());
}

// A stored folder makes choose_backup_folder ask first. The queued Cancel ends the first call
// before any dialog opens.
TEST_F(BackupWindow, ReplacingAnExistingFolderAsksFirst) {
    set("备份目录", backups.toStdString());
    open_window();
    services.answers = {services::MsgAnswer::Cancel};
    window->choose_backup_folder();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text,
              QStringLiteral("您现有的备份目录为： ") + backups + QStringLiteral("\r\n您确定要更换备份目录吗？"));
    EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("信息："), services::MsgIcon::Question));
    EXPECT_EQ(services.boxes[0].buttons, services::MsgButtons::OkCancel);
    EXPECT_TRUE(services.dialogs.empty());

    // OK, then the dialog is cancelled: nothing changes either.
    window->choose_backup_folder();
    EXPECT_EQ(services.dialogs.size(), 1u);
    EXPECT_EQ(setting("备份目录"), backups.toStdString());
    EXPECT_EQ(window->编辑框_自动备份目录->text(), backups);
}

TEST_F(BackupWindow, AFolderThatCannotBeCreatedKeepsTheStoredOne) {
    set("备份目录", backups.toStdString());
    open_window();
    // root.path() already exists, while a/b/c lacks two levels. Both lead to the creation error.
    for (const QString& chosen : {root.path(), root.filePath(QStringLiteral("a/b/c"))}) {
        SCOPED_TRACE(chosen.toStdString());
        services.boxes.clear();
        services.file_dialog_results.push_back(chosen);  // exists already; two levels missing
        window->choose_backup_folder();
        // Two boxes appear: first the question about replacing the stored folder, then the
        // creation error.
        ASSERT_EQ(services.boxes.size(), 2u);
        EXPECT_EQ(services.boxes[1].text,
                  QStringLiteral("创建备份目录失败，请重新选择备份目录。\r\n提示：请不要选择系统目录，推荐选择除C盘外的其他盘符或文档。"));
        EXPECT_THAT(services.boxes[1], IsBox(::testing::_, QStringLiteral("错误"), services::MsgIcon::Error));
        // The edit box shows the chosen path even though the stored setting keeps the old folder.
        EXPECT_EQ(window->编辑框_自动备份目录->text(), chosen);
        EXPECT_EQ(setting("备份目录"), backups.toStdString());
    }
}

// The dialog returns a folder, but storing it fails, and the program ends after the error box.
TEST_F(BackupWindow, AFailedFolderWriteEndsTheProgram) {
    open_window();
    break_settings_file();
    services.file_dialog_results.push_back(root.filePath(QStringLiteral("x")));
    EXPECT_THROW(window->choose_backup_folder(), EndedAtOnce);
    EXPECT_EQ(services.box_texts(), QStringList{"备份目录配置文件书写失败。"});
    EXPECT_EQ(services.boxes[0].title, QStringLiteral("错误"));
}

// Indexes 2, 1, 0 starting from 0 make every setCurrentIndex a real change, so the handler runs on
// each pass. The day key is refilled each time to show that the change empties it.
TEST_F(BackupWindow, ChangingTheModeStoresItAndEmptiesTheDayKey) {
    set("备份方式", "0");
    open_window();
    for (int index : {2, 1, 0}) {
        set("今日备份", "202636");
        window->组合框_备份方式->setCurrentIndex(index);
        EXPECT_EQ(setting("备份方式"), std::to_string(index));
        EXPECT_EQ(setting("今日备份"), "");
    }
    break_settings_file();
    // After the settings file is broken, the change from 0 to 2 still runs the handler; its failed
    // write ends the program.
    EXPECT_THROW(window->组合框_备份方式->setCurrentIndex(2), EndedAtOnce);
    EXPECT_EQ(services.box_texts(), QStringList{"备份方式配置文件书写失败。"});
    EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("错误"), services::MsgIcon::Error));
}

// open_backup_folder opens the path shown in the edit box, not the stored 备份目录, while
// open_case_data_folder opens case_folder().
TEST_F(BackupWindow, TheFolderButtonsOpenTheCaseFolderAndTheShownBackupFolder) {
    set("备份目录", backups.toStdString());
    open_window();
    window->编辑框_自动备份目录->setText(QStringLiteral("/shown/folder"));
    window->open_case_data_folder();
    window->open_backup_folder();
    EXPECT_EQ(services.opened, (QStringList{case_folder(), "/shown/folder"}));
}

// Shift+Return must not run a button's handler, but plain Return must. The three queued Cancel
// answers end the restore, clearing and browse steps that ask before going on.
TEST_F(BackupWindow, EnterOnEachButtonAndSpaceOnTheSwitchRunTheirHandlers) {
    set("备份目录", backups.toStdString());
    open_window();
    // Cancel answers are taken in order by whichever handlers ask a question, so none of them goes
    // on to change data.
    services.answers = {services::MsgAnswer::Cancel, services::MsgAnswer::Cancel, services::MsgAnswer::Cancel};
    const struct {
        QWidget* control;
        std::function<bool()> ran;
    } cases[] = {
        {window->按钮_立即备份, [&] { return services.box_texts().contains(QStringLiteral("备份成功！")); }},
        {window->按钮_还原数据库,
         [&] { return !services.dialogs.empty() && services.dialogs.back().title == QStringLiteral("请选择备份文件"); }},
        {window->按钮_清空数据库,
         [&] { return !services.boxes.empty() && services.boxes.back().title == QStringLiteral("重要提示"); }},
        {window->按钮_浏览自动备份数据库目录,
         [&] { return !services.boxes.empty() && services.boxes.back().icon == services::MsgIcon::Question; }},
        {window->按钮_打开数据文件夹, [&] { return services.opened.contains(case_folder()); }},
        {window->按钮_打开备份文件夹, [&] { return services.opened.contains(backups); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control->objectName().toStdString());
        services.boxes.clear();
        services.dialogs.clear();
        services.opened.clear();
        QTest::keyClick(c.control, Qt::Key_Return, Qt::ShiftModifier);
        EXPECT_FALSE(c.ran());
        QTest::keyClick(c.control, Qt::Key_Return);
        EXPECT_TRUE(c.ran());
    }
    // Space flips the check box and writes the switch, as a click does.
    QTest::keyClick(window->选择框_自动备份开关, Qt::Key_Space);
    EXPECT_TRUE(window->选择框_自动备份开关->isChecked());
    EXPECT_EQ(setting("备份开关"), "真");
    QTest::keyClick(window->选择框_自动备份开关, Qt::Key_Space);
    EXPECT_EQ(setting("备份开关"), "假");

    // Return on 按钮_取消 hides the window.
    QTest::keyClick(window->按钮_取消, Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
}

// Escape leaves the window open; only 按钮_取消 closes it.
TEST_F(BackupWindow, EscDoesNotCloseButTheCloseButtonDoes) {
    open_window();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    window->按钮_取消->click();
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
