// The zip unit: archives of a folder that extract to the same bytes, archives
// that never stand half-written, and archives that are refused before they
// can write outside their folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/text.h"
#include "archive/zip.h"
#include "tests/backup/backup_fixture.h"
#include "tests/backup/hand_made_archives.h"

namespace {

using backuptest::folder_contents;
using backuptest::write_file;

using Entry = backuptest::ArchiveEntry;
using backuptest::make_archive;

QByteArray random_bytes(int size, unsigned seed) {
    std::mt19937 generator(seed);
    QByteArray bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

class ZipUnitTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& relative) const { return dir.filePath(relative); }
    // Every file of a folder into an archive, as the backup lists them.
    common::Status compress(const QString& folder, const QString& archive) {
        common::Result<std::vector<archive::ZipSource>> files = archive::list_folder_files(folder.toStdString());
        if (!files) return files.failure();
        return zip.compress_files(*files, archive.toStdString());
    }
    common::Status extract(const QString& archive, const QString& folder) {
        return zip.extract(archive.toStdString(), folder.toStdString());
    }
    QTemporaryDir dir;
    archive::ZipUnit zip;
};

TEST_F(ZipUnitTest, AFolderZipsAndExtractsToTheSameBytes) {
    const QString source = path("病例数据");
    ASSERT_TRUE(write_file(source + "/个人信息.edb", random_bytes(300000, 1)));
    ASSERT_TRUE(write_file(source + "/病例信息.edb", QByteArray(200000, 'a')));  // compresses well
    ASSERT_TRUE(write_file(source + "/空.txt", QByteArray()));
    ASSERT_TRUE(write_file(source + "/子目录/深/note.txt", "inner"));
    // Large enough for many slices, with matches that reach across their
    // borders.
    QByteArray large;
    const QByteArray noise = random_bytes(70000, 2);
    for (int i = 0; large.size() < 5 * 1024 * 1024; ++i)
        large += noise.mid((i * 7919) % 60000, 3000 + i % 5000) + QByteArray::number(i) + "病例";
    ASSERT_TRUE(write_file(source + "/子目录/large.edb", large));
    const QString archive = path("备份/a.zip");
    QDir().mkpath(path("备份"));

    ASSERT_TRUE(compress(source, archive).ok());
    // Only the archive itself stands in the target folder: no temporary left.
    EXPECT_EQ(QDir(path("备份")).entryList(QDir::Files | QDir::Hidden), QStringList{"a.zip"});

    const auto entries = zip.list(archive.toStdString());
    ASSERT_TRUE(entries.ok());
    std::vector<std::string> names;
    for (const auto& e : *entries) {
        names.push_back(e.name);
        EXPECT_EQ(e.method, Z_DEFLATED) << e.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"个人信息.edb", "子目录/large.edb", "子目录/深/note.txt", "病例信息.edb",
                                               "空.txt"}));

    const QString target = path("还原");
    ASSERT_TRUE(extract(archive, target).ok());
    EXPECT_EQ(folder_contents(target), folder_contents(source));
}

TEST_F(ZipUnitTest, AFailedArchiveLeavesNothingBehind) {
    ASSERT_TRUE(write_file(path("src/a.txt"), "a"));
    QDir().mkpath(path("out"));
    // No such source folder; no such target folder.
    EXPECT_EQ(compress(path("missing"), path("out/x.zip")).fault(), common::Fault::Missing);
    EXPECT_EQ(compress(path("src"), path("gone/x.zip")).fault(), common::Fault::Missing);
    EXPECT_TRUE(QDir(path("out")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("gone")));
}

TEST_F(ZipUnitTest, AnArchiveOfTheSameNameIsReplaced) {
    ASSERT_TRUE(write_file(path("src/a.txt"), "new"));
    ASSERT_TRUE(write_file(path("x.zip"), "old archive"));
    ASSERT_TRUE(compress(path("src"), path("x.zip")).ok());
    ASSERT_TRUE(extract(path("x.zip"), path("out")).ok());
    EXPECT_EQ(folder_contents(path("out")), folder_contents(path("src")));
}

TEST_F(ZipUnitTest, SafeEntryNames) {
    const struct {
        const char* name;
        const char* safe;
    } cases[] = {
        {"a.edb", "a.edb"},         {"sub/a.edb", "sub/a.edb"}, {"sub\\a.edb", "sub/a.edb"},
        {"./a//b", "a/b"},          {"dir/", "dir/"},           {"../a", ""},
        {"a/../../b", ""},          {"..\\a", ""},              {"/etc/passwd", ""},
        {"\\a", ""},                {"C:/a", ""},               {"c:a", ""},
        {"", ""},                   {"./", ""},                 {"a/..", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(archive::safe_entry_name(c.name), c.safe) << c.name;
}

TEST_F(ZipUnitTest, UnsafeArchivesAreRefusedBeforeAnythingIsWritten) {
    const struct {
        const char* label;
        Entry bad;
    } cases[] = {
        {"parent", {"../evil.txt", "x"}},
        {"deep parent", {"a/../../evil.txt", "x"}},
        {"backslash parent", {"..\\evil.txt", "x"}},
        {"absolute", {"/tmp/evil.txt", "x"}},
        {"drive", {"C:/evil.txt", "x"}},
        {"symbolic link", {"link", "/etc", 0120777ul << 16}},
        {"encrypted", {"secret.txt", "x", 0100644ul << 16, (1ul << 11) | 1ul}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString archive = path(QStringLiteral("bad.zip"));
        QFile::remove(archive);
        ASSERT_TRUE(make_archive(archive, {{"good.txt", "fine"}, c.bad}));
        const QString target = path(QStringLiteral("target/inner"));
        QDir(path("target")).removeRecursively();
        EXPECT_EQ(extract(archive, target).fault(), common::Fault::Damaged);
        EXPECT_FALSE(QFileInfo::exists(target + "/good.txt"));  // refused as a whole
        EXPECT_FALSE(QFileInfo::exists(path("target/evil.txt")));
        EXPECT_FALSE(QFileInfo::exists(path("evil.txt")));
    }
}

TEST_F(ZipUnitTest, NothingIsWrittenThroughALinkInTheTargetFolder) {
    QDir().mkpath(path("target"));
    QDir().mkpath(path("elsewhere"));
    ASSERT_EQ(::symlink(path("elsewhere").toUtf8().constData(), path("target/sub").toUtf8().constData()), 0);
    ASSERT_TRUE(make_archive(path("a.zip"), {{"sub/x.txt", "x"}}));
    EXPECT_FALSE(extract(path("a.zip"), path("target")).ok());
    EXPECT_FALSE(QFileInfo::exists(path("elsewhere/x.txt")));
}

TEST_F(ZipUnitTest, DamagedDataFailsItsCheckAndReplacesNothing) {
    ASSERT_TRUE(write_file(path("src/data.bin"), random_bytes(20000, 7)));
    ASSERT_TRUE(compress(path("src"), path("a.zip")).ok());
    QFile file(path("a.zip"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    bytes[5000] = static_cast<char>(bytes[5000] ^ 0x5A);  // inside the entry's data
    file.seek(0);
    file.write(bytes);
    file.close();

    ASSERT_TRUE(write_file(path("target/data.bin"), "old"));
    EXPECT_EQ(extract(path("a.zip"), path("target")).fault(), common::Fault::Damaged);
    // The file of the same name stays as it was; no partial file is left.
    EXPECT_EQ(folder_contents(path("target")), (std::map<QString, QByteArray>{{"data.bin", "old"}}));
}

// Raw Deflate data of the bytes, as an archive holds it.
QByteArray deflated(const QByteArray& bytes) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<int>(deflateBound(&z, static_cast<uLong>(bytes.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(static_cast<int>(z.total_out));
    deflateEnd(&z);
    return out;
}

// Archives made to keep an extraction busy or to fill the disk: refused at
// once for their number of entries, and stopped at the size the directory
// claims (so that the restore's free-space check, made on the claims, holds).
// The end record of an archive counting only `count` of its entries (both of
// its counts), as a tool that hides entries from readers would write it.
void count_in_end_record(QByteArray& archive, uint16_t count) {
    const qsizetype end = archive.lastIndexOf(QByteArray("PK\x05\x06", 4));
    ASSERT_GE(end, 0);
    for (qsizetype at : {end + 8, end + 10}) {
        archive[at] = static_cast<char>(count & 0xFF);
        archive[at + 1] = static_cast<char>(count >> 8);
    }
}

TEST_F(ZipUnitTest, HostileArchivesAreRefusedOrStoppedAtTheirClaims) {
    std::vector<Entry> crowded;
    for (std::size_t i = 0; i <= archive::kMaxArchiveEntries; ++i) crowded.push_back({std::to_string(i), "x"});
    const struct {
        const char* what;
        std::vector<Entry> entries;
        common::Fault fault;
        std::function<void(QByteArray&)> spoil = {};  // the archive's bytes changed after it was made
    } cases[] = {
        {"one entry more than allowed", crowded, common::Fault::TooLarge},
        // Read by the count alone it would pass for the first three entries.
        {"an end record that counts fewer entries than its directory holds",
         {{"个人信息.edb", "a"}, {"病例信息.edb", "b"}, {"医师信息.edb", "c"}, {"d.txt", "d"}, {"e.txt", "e"}},
         common::Fault::Damaged,
         [](QByteArray& bytes) { count_in_end_record(bytes, 3); }},
        {"more data than claimed",
         {{.name = "bomb.bin", .data = deflated(QByteArray(8 << 20, '\0')), .claimed_size = 4096}},
         common::Fault::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = path("hostile.zip");
        QFile::remove(archive);
        ASSERT_TRUE(make_archive(archive, c.entries));
        if (c.spoil) {
            QFile file(archive);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            c.spoil(bytes);
            ASSERT_TRUE(file.seek(0));
            ASSERT_EQ(file.write(bytes), bytes.size());
        }
        QDir(path("t")).removeRecursively();
        EXPECT_EQ(extract(archive, path("t")).fault(), c.fault);
        EXPECT_TRUE(folder_contents(path("t")).empty());  // nothing written, not even a part
    }
    EXPECT_TRUE(zip.list(path("hostile.zip").toStdString()).ok());  // a claim alone (the last case) is no fault
    crowded.pop_back();
    ASSERT_TRUE(make_archive(path("full.zip"), crowded));
    EXPECT_TRUE(zip.list(path("full.zip").toStdString()).ok());  // as many as allowed
}

TEST_F(ZipUnitTest, NotAnArchiveIsRefused) {
    ASSERT_TRUE(write_file(path("junk.zip"), "this is not a zip archive at all"));
    EXPECT_EQ(extract(path("junk.zip"), path("t")).fault(), common::Fault::Damaged);
    EXPECT_EQ(extract(path("missing.zip"), path("t")).fault(), common::Fault::Missing);
}

TEST_F(ZipUnitTest, NamesWithoutTheUtf8FlagReadAsGbk) {
    // Archives made on Chinese Windows store GBK names without the flag.
    const std::string gbk = common::utf8_to_gbk("个人信息.edb");
    ASSERT_TRUE(make_archive(path("old.zip"), {{gbk, "db", 0, 0}, {"plain.txt", "p", 0, 0}}));
    ASSERT_TRUE(extract(path("old.zip"), path("t")).ok());
    EXPECT_EQ(folder_contents(path("t")),
              (std::map<QString, QByteArray>{{QStringLiteral("个人信息.edb"), "db"}, {"plain.txt", "p"}}));
}

}  // namespace
