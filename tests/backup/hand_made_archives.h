#pragma once
// Archives made by hand with minizip, for the zip unit's and the restore's
// tests: names stored as given, attributes and flags as asked.
#include <minizip/zip.h>
#include <zlib.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace backuptest {

struct ArchiveEntry {
    std::string name;  // raw bytes as stored
    QByteArray data;
    unsigned long external_fa = 0100644ul << 16;  // a regular file
    unsigned long flags = 1ul << 11;              // the name is UTF-8
    uint64_t claimed_size = 0;  // when not 0: the size the directory claims (no such data)
};

// An archive written entry by entry.
inline bool make_archive(const QString& path, const std::vector<ArchiveEntry>& entries) {
    zipFile zip = zipOpen64(path.toUtf8().constData(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    for (const ArchiveEntry& e : entries) {
        zip_fileinfo info{};
        info.tmz_date.tm_year = 2026;
        info.tmz_date.tm_mday = 6;
        info.tmz_date.tm_mon = 2;
        info.external_fa = e.external_fa;
        const bool raw = e.claimed_size != 0;
        ok = ok && zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                           6, raw ? 1 : 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                           (3ul << 8) | 20, e.flags, raw ? 1 : 0) == ZIP_OK;
        if (!e.data.isEmpty())
            ok = ok && zipWriteInFileInZip(zip, e.data.constData(), static_cast<unsigned>(e.data.size())) == ZIP_OK;
        ok = ok && (raw ? zipCloseFileInZipRaw64(zip, e.claimed_size, 0) : zipCloseFileInZip(zip)) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

}  // namespace backuptest
