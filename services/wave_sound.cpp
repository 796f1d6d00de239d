/*
 * Turns the bytes of a WAV file into a QAudioFormat and a sample buffer an audio output can play.
 * read_wave_sound opens and size-checks the file, then hands its bytes to parse_wave_sound. That
 * walks the RIFF chunks up to the first data chunk, maps the format tag and bit depth to a sample
 * format, and trims the samples to whole frames. Each failure returns a common::Failure naming the
 * file and the reason.
 */
#include "services/wave_sound.h"

#include <QFile>
#include <cstdint>
#include <cstring>

namespace services {

namespace {

// Checked against the file's size before reading and also used as the read limit, so no more than
// 16 MB is ever held.
constexpr qint64 kLargestSound = 16 * 1024 * 1024;
constexpr uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;

// The value is built byte by byte, so it comes out the same on any host byte order; the cast to
// unsigned char keeps bytes above 0x7F from sign-extending.
uint32_t le32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
uint16_t le16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return uint16_t(b[0] | b[1] << 8);
}

common::Failure damaged(const std::string& name, const std::string& why) {
    return common::Failure{common::Fault::Damaged, name + ": " + why};
}

// 24-bit samples (3 bytes, little-endian) as 32-bit ones.
QByteArray widened(const QByteArray& samples) {
    // Each 3-byte sample gets a zero byte in front, which in little-endian order is the lowest
    // byte: 01 02 03 becomes 00 01 02 03, the same value scaled by 256 as an Int32. A trailing 1
    // or 2 bytes that make no whole sample are dropped.
    QByteArray wide;
    wide.reserve(samples.size() / 3 * 4);
    for (qsizetype i = 0; i + 3 <= samples.size(); i += 3) {
        wide.append('\0');
        wide.append(samples.constData() + i, 3);
    }
    return wide;
}

}  // namespace

common::Result<WaveSound> parse_wave_sound(const QByteArray& bytes, const std::string& name) {
    if (bytes.size() < 12 || std::memcmp(bytes.constData(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.constData() + 8, "WAVE", 4) != 0)
        return damaged(name, "not a WAV file");
    uint16_t tag = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    bool have_format = false;
    QByteArray samples;
    bool have_samples = false;
    qsizetype at = 12;
    // Walks the chunks after the 12-byte RIFF header until the first data chunk; other chunks are
    // skipped, and a header that no longer fits ends the walk.
    while (at + 8 <= bytes.size() && !have_samples) {
        const char* chunk = bytes.constData() + at;
        const qsizetype size = le32(chunk + 4);
        const qsizetype body = at + 8;
        // A size that claims more than the file holds is clipped to the bytes left, so no read
        // runs past the end.
        const qsizetype available = std::min<qsizetype>(size, bytes.size() - body);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (available < 16) return damaged(name, "its format chunk is cut short");
            tag = le16(chunk + 8);
            channels = le16(chunk + 10);
            rate = le32(chunk + 12);
            bits = le16(chunk + 22);
            if (tag == kExtensible && available >= 26) tag = le16(chunk + 32);  // the sub-format's first two bytes
            have_format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_format) return damaged(name, "its samples come before their format");
            samples = bytes.mid(body, available);  // a data chunk cut short plays what is there
            have_samples = true;
        }
        // Chunk bodies are padded to an even length: a chunk of size 5 at offset 12 puts the next
        // one at 12 + 8 + 5 + 1 = 26.
        at = body + size + (size & 1);
    }
    if (!have_format || !have_samples) return damaged(name, "no format or no samples");
    if (channels < 1 || channels > 8 || rate < 1000 || rate > 384000)
        return damaged(name, "channels or sample rate out of range");
    WaveSound sound;
    sound.format.setChannelCount(channels);
    sound.format.setSampleRate(static_cast<int>(rate));
    // An extensible file's tag was replaced above by its sub-format, so it falls into these same
    // cases.
    if (tag == kPcm && bits == 8) {
        sound.format.setSampleFormat(QAudioFormat::UInt8);
    } else if (tag == kPcm && bits == 16) {
        sound.format.setSampleFormat(QAudioFormat::Int16);
    } else if (tag == kPcm && bits == 24) {
        sound.format.setSampleFormat(QAudioFormat::Int32);
        samples = widened(samples);
    } else if (tag == kPcm && bits == 32) {
        sound.format.setSampleFormat(QAudioFormat::Int32);
    } else if (tag == kFloat && bits == 32) {
        sound.format.setSampleFormat(QAudioFormat::Float);
    } else {
        return damaged(name, "samples of format " + std::to_string(tag) + " with " + std::to_string(bits) +
                                 " bits cannot be played");
    }
    // Taken after widening, so 24-bit stereo has 8-byte frames, matching the widened samples.
    const qsizetype frame = sound.format.bytesPerFrame();
    // Drops a partial last frame: 10 bytes of 16-bit stereo, with 4-byte frames, keep 8. Fewer
    // bytes than one frame leave nothing.
    samples.truncate(samples.size() - samples.size() % frame);
    if (samples.isEmpty()) return damaged(name, "no samples");
    sound.samples = samples;
    return sound;
}

common::Result<WaveSound> read_wave_sound(const QString& path) {
    const std::string name = path.toStdString();
    QFile file(path);
    // A file that cannot be opened fails as Missing when it does not exist, otherwise as
    // Unreadable.
    if (!file.open(QIODevice::ReadOnly))
        return common::Failure{file.exists() ? common::Fault::Unreadable : common::Fault::Missing,
                               name + ": " + file.errorString().toStdString()};
    if (file.size() > kLargestSound) return damaged(name, "larger than a sound effect may be");
    const QByteArray bytes = file.read(kLargestSound);
    if (file.error() != QFileDevice::NoError)
        return common::Failure{common::Fault::Unreadable, name + ": " + file.errorString().toStdString()};
    return parse_wave_sound(bytes, name);
}

}  // namespace services
