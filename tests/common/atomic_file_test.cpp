/*
 * Exercises the atomic file writer from outside. write_file_atomically must leave the target
 * either untouched or wholly replaced, with its permission bits kept. An AtomicFile dropped before
 * being finished must leave the target as it was, and CreateNew must refuse an existing name. A
 * full disk or an unwritable folder must come back as a fault. The helpers read files back and
 * list stray names so each test can check that no temporary stays, and the last test forks writers
 * to show that remove_atomic_leftovers takes only temporaries whose writing process is gone.
 */
#include "common/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/small_disk.h"
#include "tests/support/unprivileged.h"

namespace fs = std::filesystem;
using common::AtomicFile;
using common::Fault;

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_plain(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The names in the folder other than the given ones.
std::vector<std::string> others(const std::string& folder, std::initializer_list<std::string> known) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) names.push_back(name);
    }
    return names;
}

}  // namespace

TEST(AtomicFile, TheTargetIsEitherAsItWasOrWhollyNewAndNoTemporaryStays) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string target = folder + "/设置.ini";
    write_plain(target, "old");
    // The mode 0640 is set first so that the check after the replacement shows the mode was
    // carried over rather than given fresh.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

    ASSERT_TRUE(common::write_file_atomically(target, "new contents").ok());
    EXPECT_EQ(read_file(target), "new contents");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // Masking with 07777 keeps only the permission, setuid, setgid and sticky bits and drops the
    // file-type bits of st_mode.
    EXPECT_EQ(info.st_mode & 07777, 0640u) << "a replacement keeps the file's permissions";

    {  // given up: the target stays
        // The file is dropped at the end of this block without being finished, so the half-written
        // temporary must vanish and the target must keep its earlier contents.
        common::Result<AtomicFile> file = AtomicFile::begin(target);
        ASSERT_TRUE(file.ok());
        ASSERT_TRUE(file->write("half").ok());
        // The temporary's bare file name must be one that is_atomic_temporary_name accepts.
        EXPECT_TRUE(common::is_atomic_temporary_name(fs::path(file->temporary_path()).filename().string()));
    }
    EXPECT_EQ(read_file(target), "new contents");

    // A new file appears only where nothing is.
    const common::Status over = common::write_file_atomically(target, "x", AtomicFile::Placing::CreateNew);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.fault(), Fault::Exists);
    EXPECT_EQ(read_file(target), "new contents");
    ASSERT_TRUE(common::write_file_atomically(folder + "/新.edb", "db", AtomicFile::Placing::CreateNew).ok());
    EXPECT_EQ(read_file(folder + "/新.edb"), "db");

    // Neither the dropped temporary nor the refused CreateNew attempt may have left a file behind.
    EXPECT_TRUE(others(folder, {"设置.ini", "新.edb"}).empty());
}

TEST(AtomicFile, AFullDiskOrAReadOnlyFolderIsToldAndChangesNothing) {
    testing_support::SmallDisk disk(256 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    const std::string target = disk.path() + "/病例信息.edb";
    write_plain(target, "the records");
    // The disk is filled so that the 64 KiB write below cannot fit.
    ASSERT_TRUE(disk.fill(1024));

    const common::Status full = common::write_file_atomically(target, std::string(64 * 1024, 'r'));
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.fault(), Fault::DiskFull) << full.failure().detail;
    EXPECT_EQ(read_file(target), "the records");
    // Besides the target, only .filler may remain, so the partly written temporary was removed
    // after the disk ran out.
    EXPECT_TRUE(others(disk.path(), {"病例信息.edb", ".filler"}).empty());

    disk.free_up();
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);  // the test's own; not writable for the other user
    // run_unprivileged runs the lambda as another user and hands its boolean back in an optional.
    // The test requires that it ran and that the write was refused with ReadOnly.
    const std::optional<bool> refused = testing_support::run_unprivileged([&] {
        const common::Status written = common::write_file_atomically(folder + "/a.ini", "x");
        return !written.ok() && written.fault() == Fault::ReadOnly;
    });
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(*refused);
}

TEST(AtomicFile, ASweepRemovesWhatKilledWritersLeftAndSparesLivingOnes) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    // Forks a child that begins an AtomicFile for the name, writes part of it, reports through the
    // pipe and then waits forever, so its temporary stays in the folder while the child lives.
    const auto writer = [&](const char* name) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            common::Result<AtomicFile> file = AtomicFile::begin(folder + "/" + name);
            if (file.ok()) (void)file->write("partly written");
            (void)!::write(ready[1], "r", 1);
            ::pause();
            ::_exit(0);
        }
        char byte;
        // Blocking on the pipe guarantees that the child's temporary exists before the parent
        // kills the child or sweeps the folder.
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        return pid;
    };
    const pid_t killed = writer("个人信息.edb");
    const pid_t living = writer("mervo_setting.ini");
    ::kill(killed, SIGKILL);
    ::waitpid(killed, nullptr, 0);
    // Both writers' temporaries are there: the killed one's and the living one's.
    ASSERT_EQ(others(folder, {}).size(), 2u);

    // The sweep returns how many files it removed, and only the dead writer's temporary goes.
    EXPECT_EQ(common::remove_atomic_leftovers(folder), 1);
    const std::vector<std::string> left = others(folder, {});
    ASSERT_EQ(left.size(), 1u);
    // The remaining name begins with a dot, the living target's name and .tmp-, so it is the
    // living writer's temporary.
    EXPECT_EQ(left[0].rfind(".mervo_setting.ini.tmp-", 0), 0u) << left[0];

    ::kill(living, SIGKILL);
    ::waitpid(living, nullptr, 0);
    // Once its writer is killed too, a second sweep takes the last temporary.
    EXPECT_EQ(common::remove_atomic_leftovers(folder), 1);
    EXPECT_TRUE(others(folder, {}).empty());
}
