// The sound effects' files as the sound player reads them: the kinds of WAV
// file it plays, and what it refuses with the reason.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <cstdint>
#include <string>

#include "services/wave_sound.h"

namespace {

QByteArray le(uint32_t value, int bytes) {
    QByteArray out;
    for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

QByteArray chunk(const char* id, const QByteArray& body) {
    QByteArray out = QByteArray(id, 4) + le(static_cast<uint32_t>(body.size()), 4) + body;
    if (body.size() % 2) out.append('\0');
    return out;
}

QByteArray format_chunk(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    const uint16_t block = static_cast<uint16_t>(channels * ((bits + 7) / 8));
    QByteArray body = le(tag, 2) + le(channels, 2) + le(rate, 4) + le(rate * block, 4) + le(block, 2) + le(bits, 2);
    if (tag == 0xFFFE)  // extensible: size, valid bits, channel mask, sub-format (its tag first)
        body += le(22, 2) + le(bits, 2) + le(0, 4) + le(1, 2) + QByteArray(14, '\x01');
    return chunk("fmt ", body);
}

QByteArray riff(const QByteArray& chunks) { return "RIFF" + le(static_cast<uint32_t>(chunks.size() + 4), 4) + "WAVE" + chunks; }

TEST(WaveSound, PlaysUncompressedSamplesAndSaysWhyNotOthers) {
    const QByteArray four = QByteArray::fromHex("0102030405060708090a0b0c");
    const struct {
        const char* what;
        QByteArray file;
        QAudioFormat::SampleFormat format;  // Unknown: refused
        int channels;
        QByteArray samples;
    } cases[] = {
        {"16 bits, mono", riff(format_chunk(1, 1, 22050, 16) + chunk("data", four)), QAudioFormat::Int16, 1, four},
        {"8 bits, a list chunk of odd size first",
         riff(chunk("LIST", "abc") + format_chunk(1, 2, 8000, 8) + chunk("data", four)), QAudioFormat::UInt8, 2, four},
        {"24 bits widened to 32", riff(format_chunk(1, 1, 44100, 24) + chunk("data", four.left(6))),
         QAudioFormat::Int32, 1, QByteArray::fromHex("00010203") + QByteArray::fromHex("00040506")},
        {"32-bit floats", riff(format_chunk(3, 1, 48000, 32) + chunk("data", four.left(8))), QAudioFormat::Float, 1,
         four.left(8)},
        {"extensible, 16 bits", riff(format_chunk(0xFFFE, 2, 22050, 16) + chunk("data", four.left(8))),
         QAudioFormat::Int16, 2, four.left(8)},
        {"a part frame at the end is left out", riff(format_chunk(1, 1, 22050, 16) + chunk("data", four.left(5))),
         QAudioFormat::Int16, 1, four.left(4)},
        {"no WAV file", QByteArray("just some text of a file"), QAudioFormat::Unknown, 0, {}},
        {"compressed (ADPCM)", riff(format_chunk(2, 1, 22050, 4) + chunk("data", four)), QAudioFormat::Unknown, 0, {}},
        {"samples before their format", riff(chunk("data", four) + format_chunk(1, 1, 22050, 16)),
         QAudioFormat::Unknown, 0, {}},
        {"no samples", riff(format_chunk(1, 1, 22050, 16)), QAudioFormat::Unknown, 0, {}},
    };
    for (const auto& c : cases) {
        const common::Result<services::WaveSound> sound = services::parse_wave_sound(c.file, "effect.wav");
        if (c.format == QAudioFormat::Unknown) {
            ASSERT_FALSE(sound) << c.what;
            EXPECT_EQ(sound.fault(), common::Fault::Damaged) << c.what;
            EXPECT_EQ(sound.failure().detail.rfind("effect.wav: ", 0), 0u) << sound.failure().detail;
            continue;
        }
        ASSERT_TRUE(sound) << c.what << ": " << sound.failure().detail;
        EXPECT_EQ(sound->format.sampleFormat(), c.format) << c.what;
        EXPECT_EQ(sound->format.channelCount(), c.channels) << c.what;
        EXPECT_EQ(sound->samples, c.samples) << c.what;
    }
}

TEST(WaveSound, AFileThatIsNotThereIsMissing) {
    QTemporaryDir folder;
    const common::Result<services::WaveSound> sound = services::read_wave_sound(folder.filePath("启动.WAV"));
    ASSERT_FALSE(sound);
    EXPECT_EQ(sound.fault(), common::Fault::Missing);
}

}  // namespace
