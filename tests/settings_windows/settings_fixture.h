#pragma once
// A private program folder whose settings file the windows read and write,
// with scripted services that log boxes and sounds in order.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "main/shell/app_context.h"
#include "main/shell/hooks.h"
#include "runtime/settings_file.h"
#include "runtime/window_base.h"
#include "tests/settings_windows/logging_services.h"
#include "tests/support/qt_app.h"

namespace settings_test {

class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::app();
        ASSERT_TRUE(folder.isValid());
        shell::reset_app_context();
        shell::clear_hooks();
        rt::ProgramWindows::instance().reset();
        auto& a = shell::app();
        a.program_folder = folder.path().toStdString();
        a.resource_folder = a.program_folder + "/资源数据/";
        a.entry_text_format.size = 21;
        a.entry_text_format.colour = 0;
        QDir(folder.path()).mkpath(QStringLiteral("资源数据"));
        ini = a.resource_folder + "mervo_setting.ini";
    }

    void TearDown() override {
        shell::clear_hooks();
        rt::ProgramWindows::instance().reset();
    }

    std::string read(const std::string& section, const std::string& key) const {
        return rt::read_setting(ini, section, key);
    }
    // The raw bytes of the settings file (empty when it does not exist).
    QByteArray file_bytes() const {
        QFile file(QString::fromStdString(ini));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString sound_event() const {
        return QStringLiteral("sound:") + QString::fromStdString(shell::app().resource_folder + "音效/设置成功.WAV");
    }

    LoggingServices services;
    QTemporaryDir folder;
    std::string ini;
};

}  // namespace settings_test
