// The end of the real program: closed right after its start, while its
// start-up sound still loads or plays, it ends by itself and without a crash,
// every time. (A copy hanging at its end would keep the single-instance guard,
// and every later start would end at once without a window.)
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/programs.h"
#include "tests/support/qt_app.h"
#include "tests/support/sound_server.h"

#ifndef MERVO_MAIN_PROGRAM
#define MERVO_MAIN_PROGRAM MERVO_APP_DIR "/mervo病例管理系统"
#endif

namespace {

// One copy of the program started again and again: a program folder and a
// guard of its own, the start-up sound in place.
struct Lane {
    QTemporaryDir folder;
    QTemporaryDir runtime;
    QString program;
    std::vector<std::string> faults;
    QString first_log;

    bool prepare() {
        if (!folder.isValid() || !runtime.isValid()) return false;
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        program = folder.filePath(QStringLiteral("mervo病例管理系统"));
        const QString sounds = folder.filePath(QStringLiteral("资源数据/音效"));
        return testing_support::place_program(QStringLiteral(MERVO_MAIN_PROGRAM), program) &&
               testing_support::place_companions(folder.path()) && QDir().mkpath(sounds) &&
               QFile::copy(QStringLiteral(MERVO_APP_DIR "/资源数据/音效/启动.WAV"), sounds + QStringLiteral("/启动.WAV"));
    }

    void run(int times, const QString& sound_server) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("MERVO_AUTO_ANSWER"), QStringLiteral("ok"));
        env.insert(QStringLiteral("MERVO_TEST_CLOSE_AFTER_START"), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.remove(QStringLiteral("DISPLAY"));
        if (sound_server.isEmpty())
            env.remove(QStringLiteral("PULSE_SERVER"));
        else
            env.insert(QStringLiteral("PULSE_SERVER"), sound_server);
        for (int i = 1; i <= times; ++i) {
            QProcess process;
            process.setProcessEnvironment(env);
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.setWorkingDirectory(QDir::tempPath());
            process.start(program, {});
            const std::string run = "run " + std::to_string(i) + ": ";
            // A start and its end take well under a second; a minute is a hang.
            if (!process.waitForFinished(60000)) {
                faults.push_back(run + "still running after a minute");
                process.kill();
                process.waitForFinished();
            } else if (process.exitStatus() != QProcess::NormalExit) {
                faults.push_back(run + "crashed (signal " + std::to_string(process.exitCode()) + ")");
            } else if (process.exitCode() != 0) {
                faults.push_back(run + "ended with code " + std::to_string(process.exitCode()));
            }
            if (i == 1) first_log = QString::fromUtf8(process.readAll());
        }
    }
};

TEST(ProgramEnd, ClosedRightAfterItsStartItEndsEveryTimeWithoutACrash) {
    testing_support::app();
    const testing_support::SoundServer sound_server;
    if (!sound_server.why_not().isEmpty())
        std::printf("without a sound server (%s): the sounds load but play nowhere\n",
                    sound_server.why_not().toLocal8Bit().constData());
    // Several copies at a time, each started and closed again and again: the
    // end's races with the sound's loading and the sound server's events come
    // up in about one end of a hundred where a sound can hold it up.
    constexpr int kLanes = 8, kRunsPerLane = 40;
    std::vector<std::unique_ptr<Lane>> lanes;
    for (int i = 0; i < kLanes; ++i) {
        lanes.push_back(std::make_unique<Lane>());
        ASSERT_TRUE(lanes.back()->prepare());
    }
    std::vector<std::thread> threads;
    for (auto& lane : lanes)
        threads.emplace_back([&lane, &sound_server] { lane->run(kRunsPerLane, sound_server.address()); });
    for (std::thread& thread : threads) thread.join();

    for (std::size_t i = 0; i < lanes.size(); ++i) {
        const Lane& lane = *lanes[i];
        EXPECT_TRUE(lane.first_log.contains(QStringLiteral("SOUND: ") + lane.folder.path() +
                                            QStringLiteral("/资源数据/音效/启动.WAV")))
            << lane.first_log.toStdString();
        for (const std::string& fault : lane.faults) ADD_FAILURE() << "copy " << i + 1 << ", " << fault;
    }
}

}  // namespace
