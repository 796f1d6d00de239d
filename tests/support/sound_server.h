#pragma once
// A sound server of the test's own: PulseAudio with one output that plays into
// nothing (a null sink), on a socket in a private folder, so that the
// programs' sounds really play, as on a physician's desktop. Ended with the
// object. Where PulseAudio is not installed or does not start, why_not() says
// so and address() is empty.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testing_support {

class SoundServer {
public:
    SoundServer();
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // For PULSE_SERVER: "unix:<socket>"; empty without a server.
    QString address() const { return why_not_.isEmpty() ? QStringLiteral("unix:") + socket_ : QString(); }
    QString why_not() const { return why_not_; }

private:
    QTemporaryDir folder_;
    QString socket_;
    QProcess server_;
    QString why_not_;
};

}  // namespace testing_support
