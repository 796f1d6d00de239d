/*
 * Gives each phrase test a fresh temporary program folder whose 快捷短语 subfolder holds copies of the
 * template phrase databases, one for each kind from 1 to records::phrase_kind_count, plus a new
 * PhraseManagerWindow pointed at that folder through phrases::context(). The order of use is
 * fixed: seed records or install failing triggers on the files, then call start() so the window
 * opens them, then read back through stored(), column() and the window's widgets. SetUp and
 * TearDown both reset the program window registry and close every engine database, so no open file
 * or window carries over between tests.
 */
#pragma once
// The phrase manager's window over a private program folder holding the eight
// phrase files (copied from files made once per test program with the
// database password), with scripted services.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "records/records.h"
#include "phrases/phrase_manager.h"
#include "engine/record_db.h"
#include "ui/window_base.h"
#include "tests/support/empty_databases.h"
#include "tests/support/qt_app.h"
#include "tests/support/scripted_services.h"
#include "tests/support/open_database.h"

namespace phrasetest {

// One phrase record's id, body part and text; the defaulted == lets EXPECT_EQ compare whole
// vectors, and the stream operator lets gtest print any mismatch.
struct Phrase {
    int id;
    int body_part;
    std::string text;
    bool operator==(const Phrase&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Phrase& p) {
    return out << "{" << p.id << ", " << p.body_part << ", " << p.text << "}";
}

class PhraseTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::app();
        ASSERT_TRUE(folder.isValid());
        ui::ProgramWindows::instance().reset();
        // All databases are closed before the files are replaced, so no handle from an earlier
        // test still holds the old copies.
        engine::databases().close_all();
        QDir(folder.path()).mkpath(QStringLiteral("快捷短语"));
        for (int kind = 1; kind <= records::phrase_kind_count; ++kind) {
            const QString name = QString::fromStdString(records::phrase_file_name(kind));
            // QFile::copy does not overwrite an existing file, so the old copy must be removed
            // first or the ASSERT below would fail.
            QFile::remove(folder.filePath(QStringLiteral("快捷短语/") + name));  // a test that starts again
            const QString made = testing_support::empty_database_templates().filePath(QStringLiteral("快捷短语/") + name);
            ASSERT_TRUE(QFile::copy(made, folder.filePath(QStringLiteral("快捷短语/") + name)));
        }
        // The whole context is reset to its defaults first, so fields set by an earlier test do
        // not carry over.
        phrases::context() = phrases::ProgramContext{};
        phrases::context().code_page = 936;
        phrases::context().program_folder = folder.path().toStdString();
        window = new phrases::PhraseManagerWindow;
        // The window's run_single_instance_guard is replaced by a lambda that does nothing.
        window->run_single_instance_guard = [] {};
    }

    void TearDown() override {
        // If the window was already deleted, for example through run_deferred_deletes(), the
        // QPointer is null and deleting null does nothing.
        delete window.data();
        engine::databases().close_all();
        ui::ProgramWindows::instance().reset();
    }

    std::string phrase_path(int kind) const {
        return folder.filePath(QStringLiteral("快捷短语/")).toStdString() + records::phrase_file_name(kind);
    }

    // Appends phrases to a kind's file before the window opens it.
    void seed(int kind, const std::vector<Phrase>& phrases) {
        auto db = testing_support::open_database(phrase_path(kind), records::database_password());
        ASSERT_TRUE(db);
        // A failed ASSERT here returns only from seed(), so the test goes on with the records
        // added so far.
        for (const Phrase& p : phrases) ASSERT_TRUE(db->add_record({p.id, p.body_part, p.text}));
    }

    // Makes the engine's writes of a kind fail as the trigger says (a
    // statement run directly on the file).
    void add_trigger(int kind, const std::string& sql) {
        sqlite3* db = nullptr;
        // The file is opened read-write without SQLITE_OPEN_CREATE, so a missing phrase file fails
        // instead of being created empty.
        ASSERT_EQ(sqlite3_open_v2(phrase_path(kind).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        const std::string message = error ? error : "";
        sqlite3_free(error);
        // The error text is copied before it is freed, and the handle is closed before the check,
        // so a failed statement still releases both.
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message;
    }
    void fail_additions(int kind) {
        // The trigger names differ, so additions, markings and removals can all be made to fail on
        // the same file.
        add_trigger(kind, "CREATE TRIGGER fail_add BEFORE INSERT ON records BEGIN SELECT RAISE(ABORT,'no'); END");
    }
    void fail_markings(int kind) {
        add_trigger(kind,
                    "CREATE TRIGGER fail_mark BEFORE UPDATE OF deleted ON records BEGIN SELECT RAISE(ABORT,'no'); END");
    }
    void fail_removals(int kind) {
        add_trigger(kind, "CREATE TRIGGER fail_remove BEFORE DELETE ON records BEGIN SELECT RAISE(ABORT,'no'); END");
    }

    void start() { window->start_up_phrase_window(); }

    // The records of a kind as the window's open database holds them.
    std::vector<Phrase> stored(int kind) {
        engine::Database* db = engine::databases().get(records::phrase_alias(kind));
        EXPECT_NE(db, nullptr);
        std::vector<Phrase> out;
        // When no database is open under the kind's alias, the test is marked failed and an empty
        // list comes back.
        if (db == nullptr) return out;
        // Records are numbered from 1; the current record is saved here and restored after the
        // loop, so reading does not move the window's position.
        const int keep = db->current_record_number().value();
        for (int i = 1; i <= db->record_count().value(); ++i) {
            db->go_to(i);
            out.push_back({db->read_integer(records::phrase::id).value(), db->read_integer(records::phrase::部位).value(),
                           db->read_text(records::phrase::短语).value()});
        }
        db->go_to(keep);
        return out;
    }

    QTreeWidget* list() const { return window->列表框_短语; }
    QStringList column(int c) const {
        QStringList texts;
        for (int i = 0; i < list()->topLevelItemCount(); ++i) texts << list()->topLevelItem(i)->text(c);
        return texts;
    }
    void select_row(int row) {
        // The row must be below topLevelItemCount(); both the selection and the current item are
        // set to that single row.
        list()->clearSelection();
        list()->topLevelItem(row)->setSelected(true);
        list()->setCurrentItem(list()->topLevelItem(row));
    }
    void type_phrase(const QString& text) { window->编辑框_短语->setPlainText(text); }

    // Destroys a window that was closed (WA_DeleteOnClose posts its deletion).
    static void run_deferred_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    testing_support::ScriptedServices services;
    QTemporaryDir folder;
    QPointer<phrases::PhraseManagerWindow> window;

private:
};

}  // namespace phrasetest
