#pragma once
// A WAV file read into memory as an audio output takes it: the format of its
// samples and the samples themselves. Uncompressed samples only (integers of
// 8, 16, 24 or 32 bits, or 32-bit floats, as the program's sound effects are);
// 24-bit samples come widened to 32 bits.
#include <QAudioFormat>
#include <QByteArray>
#include <QString>

#include "common/result.h"

namespace services {

struct WaveSound {
    QAudioFormat format;
    QByteArray samples;
};

// The sound of the file at path. A file that cannot be read fails with the
// disk's fault; one that is no WAV file, or holds samples of another kind, or
// is larger than a sound effect may be (16 MB), as Fault::Damaged.
common::Result<WaveSound> read_wave_sound(const QString& path);

// The same for the bytes of a file (what the file's name was: for the failure).
common::Result<WaveSound> parse_wave_sound(const QByteArray& bytes, const std::string& name);

}  // namespace services
