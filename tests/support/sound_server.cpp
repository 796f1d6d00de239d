/*
 * Starts a private PulseAudio daemon in the foreground, loading only a unix-socket protocol module
 * and a null sink, in a temporary folder that serves as its home and runtime folder, and waits
 * until its socket appears. Any failing step leaves a reason in why_not_, which address() uses to
 * decide whether a server is there. The destructor stops the process, turning from terminate to
 * kill if it does not end.
 */
#include "tests/support/sound_server.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace testing_support {

SoundServer::SoundServer() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
        why_not_ = QStringLiteral("PulseAudio is not installed");
        return;
    }
    if (!folder_.isValid()) {
        why_not_ = QStringLiteral("no folder for the sound server");
        return;
    }
    // The folder is limited to its owner, since it serves as the daemon's runtime folder and holds
    // its socket.
    QFile::setPermissions(folder_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    socket_ = folder_.filePath(QStringLiteral("native"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder_.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder_.path());
    // With no display and no session bus address, the daemon does not connect to the surrounding
    // desktop session.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    server_.setProcessEnvironment(environment);
    // Its messages go to a file: a pipe nobody reads would fill up and stop it.
    const QString log = folder_.filePath(QStringLiteral("log"));
    server_.setProcessChannelMode(QProcess::MergedChannels);
    server_.setStandardOutputFile(log);
    // No configuration of the desktop's: only the modules named here.
    server_.start(program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                            QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
                            QStringLiteral("-L"),
                            QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket_,
                            QStringLiteral("-L"), QStringLiteral("module-null-sink")});
    // waitForStarted only means the process was launched; whether it serves is judged by its
    // socket below.
    if (!server_.waitForStarted(10000)) {
        why_not_ = QStringLiteral("PulseAudio does not start: ") + server_.errorString();
        return;
    }
    // The socket is created some time after launch, so poll for up to 20 seconds, stopping early
    // if the process exits.
    const QDeadlineTimer deadline(20000);
    while (!QFileInfo::exists(socket_) && server_.state() == QProcess::Running && !deadline.hasExpired())
        QThread::msleep(20);
    if (QFileInfo::exists(socket_)) return;
    // When no socket appears, the daemon's merged output in the log file becomes the reason.
    QFile messages(log);
    why_not_ = QStringLiteral("PulseAudio made no socket: ") +
               (messages.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(messages.readAll()) : QString());
}

SoundServer::~SoundServer() {
    // Nothing to stop when the server never started or has already exited.
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    if (!server_.waitForFinished(10000)) {
        server_.kill();
        server_.waitForFinished();
    }
}

}  // namespace testing_support
