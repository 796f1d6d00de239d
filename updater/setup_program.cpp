/*
 * Fetches a new version's setup program into a temporary copy and fetches its detached signature,
 * checks the signature against that copy, and only then makes the copy executable by its owner and
 * commits it under its final name. The owner-execute bit therefore marks a verified file, and
 * remove_unverified_setup_program relies on that when it clears what killed updaters left.
 */
#include "updater/setup_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QUrl>

#include "common/atomic_file.h"
#include "common/download.h"
#include "updater/log.h"
#include "updater/signature.h"

namespace updater {

std::string signature_address(const std::string& setup_address) {
    QUrl url(QString::fromStdString(setup_address), QUrl::StrictMode);
    url.setPath(url.path(QUrl::FullyEncoded) + QStringLiteral(".sig"), QUrl::StrictMode);
    return QString::fromUtf8(url.toEncoded()).toStdString();
}

common::Status fetch_setup_program(const std::string& address, const std::string& setup_path,
                                   const QByteArray& public_key, common::ProgressCounter* progress) {
    common::Result<common::AtomicFile> file = common::AtomicFile::begin(setup_path);
    if (!file) {
        qCWarning(lcUpdater, "no setup program: %s", file.failure().detail.c_str());
        return file.failure();
    }
    if (common::Status fetched = common::download_url_into(address, *file, common::kSetupProgramLimits, progress);
        !fetched)
        return fetched;
    const common::Result<std::string> signature =
        common::download_url_to_bytes(signature_address(address), common::kSmallFileLimits, progress);
    if (!signature) return signature.failure();
    // The check reads the temporary copy, not setup_path, and logs its own failures, so they are
    // not logged again here.
    if (common::Status authentic =
            verify_file_signature(file->temporary_path(), QByteArray::fromStdString(*signature), public_key);
        !authentic)
        return authentic;
    // Owner read, write and execute only, and set only after the signature held, so no unchecked
    // file ever gets the bit here.
    if (::fchmod(file->fd(), S_IRWXU) != 0) {
        const common::Failure failure = common::failure_from_errno(errno, "cannot make executable " + file->temporary_path());
        qCWarning(lcUpdater, "no setup program: %s", failure.detail.c_str());
        return failure;
    }
    if (common::Status placed = file->commit(); !placed) {
        qCWarning(lcUpdater, "no setup program: %s", placed.failure().detail.c_str());
        return placed;
    }
    return {};
}

void remove_unverified_setup_program(const std::string& setup_path) {
    struct stat info {};
    // lstat keeps a symbolic link from being followed, and only a regular file without owner
    // execute is removed; the old signature file is unlinked whatever its state.
    if (::lstat(setup_path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR) == 0 &&
        ::unlink(setup_path.c_str()) == 0)
        qCInfo(lcUpdater, "removed the unverified setup program %s", setup_path.c_str());
    ::unlink((setup_path + ".sig").c_str());
}

}  // namespace updater
