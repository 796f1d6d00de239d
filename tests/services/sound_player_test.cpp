// The sound player against a sound server of the test's own: a sound plays
// to its end and nothing of it stays; stopping all sounds ends those playing.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QtTest/QTest>

#include "services/sound_player.h"
#include "tests/support/qt_app.h"
#include "tests/support/sound_server.h"

namespace {

const QString kSound = QStringLiteral(MERVO_APP_DIR "/资源数据/音效/加载.wav");

TEST(SoundPlayer, ASoundPlaysToItsEndAndStoppingEndsThoseStillPlaying) {
    testing_support::app();
    const testing_support::SoundServer server;
    if (!server.why_not().isEmpty()) GTEST_SKIP() << server.why_not().toStdString();
    qputenv("PULSE_SERVER", server.address().toLocal8Bit());

    // Some rounds: a sound's state changes reach the player from the sound
    // server's thread, and one arriving after its sound ended once crashed
    // the program in about one run of six.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        services::play_sound_file(kSound);
        EXPECT_EQ(services::sounds_playing(), 1);
        // A tenth of a second of sound.
        EXPECT_TRUE(QTest::qWaitFor([] { return services::sounds_playing() == 0; }, 20000));

        services::play_sound_file(kSound);
        services::play_sound_file(kSound);
        EXPECT_EQ(services::sounds_playing(), 2);
        services::stop_all_sounds();
        EXPECT_EQ(services::sounds_playing(), 0);
    }
}

}  // namespace
