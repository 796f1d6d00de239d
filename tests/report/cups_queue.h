#pragma once
// A CUPS scheduler of the test's own (cupsd on a socket in a private folder,
// never the machine's), with one raw queue whose backend files every job it
// receives, byte for byte, as it came: what a PDF printer gets. The process
// talks to it (CUPS_SERVER and libcups) for as long as the object lives.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace report_tests {

class CupsQueue {
public:
    explicit CupsQueue(const QString& queue_name);
    ~CupsQueue();
    CupsQueue(const CupsQueue&) = delete;
    CupsQueue& operator=(const CupsQueue&) = delete;

    // Empty when the queue stands; otherwise why not.
    const QString& why_not() const { return why_not_; }
    const QString& name() const { return name_; }

    // The job's file as the backend got it, once it has come (waits for it);
    // empty when none comes.
    QString job_file(int job) const;
    // The number of copies the backend was asked for.
    int job_copies(int job) const;

private:
    // Sets up the scheduler and the queue; empty when they stand, else why not.
    QString start();

    QString name_;
    QTemporaryDir folder_;
    QProcess scheduler_;
    QString why_not_;
    QByteArray previous_server_;
};

}  // namespace report_tests
