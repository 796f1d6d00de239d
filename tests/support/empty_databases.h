#pragma once
// The eleven empty database files of a program folder, with the password.
// Making one takes a while (the password), so they are made once per test
// program and copied for each test. Header only: the test programs that use
// it link the record layouts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "records/records.h"
#include "tests/support/scripted_services.h"

namespace testing_support {

// The folder whose 病例数据/ and 快捷短语/ hold the empty files.
inline const QTemporaryDir& empty_database_templates() {
    static const std::unique_ptr<QTemporaryDir> made = [] {
        auto dir = std::make_unique<QTemporaryDir>();
        const std::string root = dir->path().toStdString();
        QDir(dir->path()).mkpath(QStringLiteral("病例数据"));
        QDir(dir->path()).mkpath(QStringLiteral("快捷短语"));
        ScriptedServices quiet;
        records::create_missing_databases(root + "/病例数据/", root + "/快捷短语/");
        return dir;
    }();
    return *made;
}

// Copies the eleven empty files into the folders (which end with "/").
inline void copy_empty_databases(const std::string& case_data_folder, const std::string& phrase_folder) {
    const std::string templates = empty_database_templates().path().toStdString();
    for (const records::DatabaseFile& file : records::database_files()) {
        const QString from =
            QString::fromStdString(records::database_path(file, templates + "/病例数据/", templates + "/快捷短语/"));
        const QString to = QString::fromStdString(records::database_path(file, case_data_folder, phrase_folder));
        ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
    }
}

}  // namespace testing_support
