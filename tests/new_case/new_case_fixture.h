#pragma once
// A private program folder with the eleven databases created and open under
// their aliases, scripted services, and helpers to fill and read records.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "records/records.h"
#include "main/frame/main_window_port.h"
#include "main/shell/after_save_backup.h"
#include "main/frame/app_context.h"
#include "main/frame/hooks.h"
#include "engine/record_db.h"
#include "engine/settings_file.h"
#include "ui/window_base.h"
#include "tests/support/program_fixture.h"
#include "tests/support/scripted_services.h"

namespace newcasetest {

struct Patient {
    std::string name;
    std::string phone;
    std::string key;
    std::string id_number;
    int sex = 0;
    int age = 40;
    std::string nation = "汉族";
    int marital = 1;
    std::string address = "北京市东城区";
    std::string occupation = "教师";
    std::string diagnosis = "旧诊断";
};

class CaseDataTest : public testing_support::ProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        frame::set_after_save_backup_routine([] { return shell::after_save_backup(); });
        shell::set_backup_archive_step(nullptr);
        set_program_folders();
        set_entry_text_format();
        make_folders({"病例数据", "资源数据", "快捷短语", "other"});
        copy_fresh_databases();
        records::open_all_databases(frame::app().case_data_folder, frame::app().phrase_folder);
    }

    void TearDown() override {
        ProgramFixture::TearDown();
        frame::set_after_save_backup_routine(nullptr);
        shell::set_backup_archive_step(nullptr);
        frame::reset_app_context();
    }

    // The eleven files are made once for the program and copied for each test.
    // They carry no password (which opens them with any), so that opening
    // them does not spend the time of the password check.
    static void copy_fresh_databases() {
        static QTemporaryDir templates;
        static const bool made = [] {
            const std::string root = templates.path().toStdString();
            QDir(templates.path()).mkpath(QStringLiteral("病例数据"));
            QDir(templates.path()).mkpath(QStringLiteral("快捷短语"));
            bool ok = true;
            for (const auto& file : records::database_files())
                ok = ok && engine::Database::create(records::database_path(file, root + "/病例数据/", root + "/快捷短语/"),
                                                file.layout());
            return ok;
        }();
        ASSERT_TRUE(made);
        for (const char* sub : {"病例数据", "快捷短语"}) {
            const QDir from(templates.path() + QLatin1Char('/') + QString::fromUtf8(sub));
            for (const QString& file : from.entryList(QDir::Files))
                ASSERT_TRUE(QFile::copy(from.filePath(file), QString::fromStdString(frame::app().program_folder) +
                                                                 QLatin1Char('/') + QString::fromUtf8(sub) +
                                                                 QLatin1Char('/') + file));
        }
    }

    static engine::Database* db(const char* alias) { return engine::databases().get(alias); }
    static engine::Database* patients() { return db("数据1"); }
    static engine::Database* cases() { return db("数据2"); }

    void add_patient(const Patient& p) {
        ASSERT_TRUE(patients()->add_record({p.name, p.sex, p.age, p.nation, p.marital, p.phone, p.id_number,
                                            p.address, p.occupation, p.key, p.diagnosis}));
    }
    void add_physician(const std::string& name) {
        ASSERT_TRUE(db("数据3")->add_record({name, 0, std::string("13800000000"), std::string("01"),
                                             std::string(), std::string()}));
    }
    void add_phrase(const char* alias, int body_part, const std::string& phrase) {
        engine::Database* d = db(alias);
        ASSERT_TRUE(d->add_record({d->record_count().value() + 1, body_part, phrase}));
    }

    // Replaces the database under an alias by a file of another layout, so
    // that every add of the alias's own records fails.
    void replace_by_wrong_layout(const char* alias) {
        engine::databases().close(alias);
        const std::string path = folder.path().toStdString() + "/other/" + alias + ".edb";
        ASSERT_TRUE(engine::Database::create(path, records::phrase_layout()));
        ASSERT_TRUE(engine::databases().open(path, alias, "pw"));
    }

    void set_backup(const char* on, const char* mode) {
        const std::string ini = frame::app().resource_folder + "mervo_setting.ini";
        ASSERT_TRUE(engine::write_setting(ini, "数据库", "备份开关", on));
        ASSERT_TRUE(engine::write_setting(ini, "数据库", "备份方式", mode));
    }

    // The values of record n of a database, field by field.
    static std::vector<engine::Value> record(engine::Database* d, int n) {
        d->go_to(n);
        std::vector<engine::Value> values;
        for (int f = 1; f <= static_cast<int>(d->fields().size()); ++f) values.push_back(d->read(f).value());
        return values;
    }

    testing_support::ScriptedServices services;
};

}  // namespace newcasetest
