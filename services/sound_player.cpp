#include "services/sound_player.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "services/log.h"
#include "services/wave_sound.h"

namespace services {

namespace {

// The sounds playing, each an audio output with the samples it reads.
std::vector<QPointer<QAudioSink>>& playing() {
    static std::vector<QPointer<QAudioSink>> sinks;
    return sinks;
}

void forget_ended() {
    auto& sinks = playing();
    std::erase_if(sinks, [](const QPointer<QAudioSink>& sink) { return sink.isNull(); });
}

// Ends one sound: stopped first, then deleted. (An output deleted without a
// stop can still take a feeding call queued for it while it goes, on a
// stream already gone: Qt's PulseAudio output aborts the program there.)
// Only a sound still listed is ended, and it leaves the list first, so a
// second end of the same sound (a second state change, or the end of all
// sounds while its own end waits) does nothing.
void end_sound(QAudioSink* sink) {
    if (!sink) return;
    auto& sinks = playing();
    const auto listed = std::find_if(sinks.begin(), sinks.end(),
                                     [sink](const QPointer<QAudioSink>& s) { return s.data() == sink; });
    if (listed == sinks.end()) return;
    sinks.erase(listed);
    forget_ended();
    QObject::disconnect(sink, &QAudioSink::stateChanged, nullptr, nullptr);
    sink->stop();
    delete sink;
}

// Ties stop_all_sounds to the end of the application's event loop, once per
// application object.
void stop_when_the_program_ends() {
    static QPointer<QCoreApplication> tied;
    if (tied == QCoreApplication::instance()) return;
    tied = QCoreApplication::instance();
    QObject::connect(tied, &QCoreApplication::aboutToQuit, tied, [] { stop_all_sounds(); });
}

}  // namespace

void play_sound_file(const QString& path) {
    auto* application = QCoreApplication::instance();
    if (!application) return;
    common::Result<WaveSound> sound = read_wave_sound(path);
    if (!sound) {
        qCWarning(lcServices, "sound not played: %s", sound.failure().detail.c_str());
        return;
    }
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull()) {
        qCInfo(lcServices, "sound not played: no audio output");
        return;
    }
    stop_when_the_program_ends();
    forget_ended();
    // The output and its samples are children of the application: whatever
    // is left of them goes before it does.
    auto* sink = new QAudioSink(output, sound->format, application);
    auto* samples = new QBuffer(sink);
    samples->setData(sound->samples);
    samples->open(QIODevice::ReadOnly);
    // The output itself is the receiver, so a state change queued from the
    // sound server's thread goes with the output instead of reaching it
    // deleted.
    QObject::connect(sink, &QAudioSink::stateChanged, sink, [sink](QAudio::State state) {
        if (state != QAudio::IdleState && state != QAudio::StoppedState) return;
        if (sink->error() != QAudio::NoError && sink->error() != QAudio::UnderrunError)
            qCWarning(lcServices, "sound ended by the audio output's error %d", static_cast<int>(sink->error()));
        // All samples read: the output's buffer still plays them out. Ended
        // from the event loop, not inside the output's own call.
        const qint64 buffered_ms = sink->format().durationForBytes(static_cast<qint32>(sink->bufferSize())) / 1000;
        QTimer::singleShot(static_cast<int>(buffered_ms) + 100, QCoreApplication::instance(),
                           [guarded = QPointer<QAudioSink>(sink)] { end_sound(guarded); });
    });
    playing().push_back(sink);
    sink->start(samples);
}

void stop_all_sounds() {
    const std::vector<QPointer<QAudioSink>> sinks = playing();
    for (const QPointer<QAudioSink>& sink : sinks) end_sound(sink);
}

int sounds_playing() {
    forget_ended();
    return static_cast<int>(playing().size());
}

}  // namespace services
