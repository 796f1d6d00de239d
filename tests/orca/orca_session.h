#pragma once
// A desktop session that listens like the physicians' own: an X server and a
// window manager, a D-Bus session bus, the AT-SPI bus switched on, and Orca
// speaking through speech-dispatcher into a null sound device, all started
// and ended by the test, in folders of its own (HOME, XDG_*). What Orca says
// is read from its debug log, utterance by utterance.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/support/desktop.h"

namespace orcatest {

class OrcaSession {
public:
    ~OrcaSession() { stop(); }

    // Empty on success, else what went wrong.
    QString start();
    void stop();

    // The environment of a program started in the session: its display, bus,
    // folders and Qt's accessibility switched on.
    QProcessEnvironment program_environment() const { return env_; }

    testing_support::Desktop desktop;

    // Everything Orca said after the mark, one utterance a line.
    qint64 mark() const;
    QStringList heard_since(qint64 mark) const;

    // Waits until Orca has said all the fragments, in this order, after the
    // mark (a fragment and the next may lie in one utterance); false when it
    // has not by the deadline.
    bool wait_to_hear(qint64 mark, const QStringList& fragments, int limit_ms) const;
    // Waits until Orca has said nothing new for quiet_ms (what a step before
    // caused is then all said); false when it still speaks at the deadline.
    bool wait_until_quiet(int quiet_ms, int limit_ms) const;

private:
    QString start_bus();
    QTemporaryDir folder_;
    QProcessEnvironment env_;
    qint64 bus_pid_ = 0;
    QProcess bus_launcher_;
    QProcess orca_;
    QString log_path_;
};

}  // namespace orcatest
