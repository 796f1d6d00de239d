#pragma once
// A private program folder whose settings file the windows read and write,
// with scripted services that log boxes and sounds in order.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "main/frame/app_context.h"
#include "main/frame/hooks.h"
#include "engine/settings_file.h"
#include "ui/window_base.h"
#include "tests/settings_windows/logging_services.h"
#include "tests/support/program_fixture.h"

namespace settings_test {

class SettingsWindowTest : public testing_support::ProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        set_program_folders();
        set_entry_text_format();
        make_folders({"资源数据"});
        ini = frame::app().resource_folder + "mervo_setting.ini";
    }

    std::string read(const std::string& section, const std::string& key) const {
        return engine::read_setting(ini, section, key);
    }
    // The raw bytes of the settings file (empty when it does not exist).
    QByteArray file_bytes() const {
        QFile file(QString::fromStdString(ini));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString sound_event() const {
        return QStringLiteral("sound:") + QString::fromStdString(frame::app().resource_folder + "音效/设置成功.WAV");
    }

    LoggingServices services;
    std::string ini;
};

}  // namespace settings_test
