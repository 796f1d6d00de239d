/*
 * Exercises the single-instance guard in three ways. Probe processes run with a private
 * XDG_RUNTIME_DIR and a fresh guard name, and report through files named after their pid. Calls to
 * the guard inside this process swap XDG_RUNTIME_DIR for each test and restore it afterwards. The
 * lookup of a running process by its executable name is checked on its own. Probe tests judge exit
 * codes, which files each copy wrote and which copy keeps running, so they depend on the probe
 * writing "first" before its event loop and "second" only from its routine.
 */
#include "common/single_instance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/guard/process_helpers.h"

namespace {

using guard_tests::Child;
using guard_tests::wait_until;

// Gives an empty array when the file is missing or unreadable, so wait conditions built on it
// simply stay false until the probe has written.
QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Probes started with their own private runtime folder and a guard name that
// no other test uses.
class GuardProbes : public ::testing::Test {
protected:
    // The runtime folder is made owner-only (0700) because the guard falls back to another folder
    // when XDG_RUNTIME_DIR is not private, as RuntimeFolderMustBePrivateAndOwned checks. The UUID
    // suffix keeps the guard names of separate tests apart, and the non-ASCII prefix means every
    // probe test passes a non-ASCII name.
    void SetUp() override {
        testing_support::app();
        ASSERT_TRUE(runtime.isValid());
        ASSERT_TRUE(out.isValid());
        ASSERT_EQ(chmod(runtime.path().toLocal8Bit().constData(), 0700), 0);
        name = QStringLiteral("测试守卫-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    // Each probe gets the output folder and the guard name as its first two arguments, then any
    // extra ones such as "stall", and its stderr goes to the test's own. The pid is recorded right
    // after start so file names can still be built once the process has ended; a failed start
    // leaves pid at 0.
    Child start(const QString& program = QStringLiteral(GUARD_PROBE_PATH), const QStringList& extra = {}) {
        Child child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->start(program, QStringList{out.path(), name} + extra);
        if (child->waitForStarted(15000)) child.pid = child->processId();
        return child;
    }

    // Paths follow the probe's <pid>.first and <pid>.second naming, so they only mean something
    // once start() has set the pid.
    QString first_file(const Child& child) const {
        return out.path() + QStringLiteral("/%1.first").arg(child.pid);
    }
    QString second_file(const Child& child) const {
        return out.path() + QStringLiteral("/%1.second").arg(child.pid);
    }
    // Uses startsWith rather than equality because activations may already have appended lines
    // after "first".
    bool wait_first(Child& child) {
        return wait_until([&] { return read_all(first_file(child)).startsWith("first\n"); });
    }
    // A normal exit with code 0 is how a later copy ends inside the guard; the probe's own early
    // returns give 2 or 3.
    static void expect_ended_with_zero(Child& child) {
        ASSERT_TRUE(child->waitForFinished(15000));
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child->exitCode(), 0);
    }

    QTemporaryDir runtime, out;
    QString name;
};

// The later copy must run its routine (the .second file) without reaching the point where it
// writes .first. The first copy must record the activation and still be running.
TEST_F(GuardProbes, SecondCopyActivatesTheFirstAndEndsWithZero) {
    Child first = start();
    ASSERT_TRUE(wait_first(first));

    Child second = start();
    expect_ended_with_zero(second);
    EXPECT_TRUE(QFileInfo::exists(second_file(second)));  // its routine ran
    EXPECT_FALSE(QFileInfo::exists(first_file(second)));

    EXPECT_TRUE(wait_until([&] { return read_all(first_file(first)).contains("activated\n"); }));
    EXPECT_EQ(first->state(), QProcess::Running);
}

// Five copies started at once race for the guard. Once four have ended, the one still running must
// be the only copy with a .first file, and every ended copy must have exited cleanly through its
// routine.
TEST_F(GuardProbes, CopiesStartedTogetherLeaveExactlyOne) {
    constexpr int kCopies = 5;
    std::vector<Child> copies;
    for (int i = 0; i < kCopies; ++i) copies.push_back(start());
    auto finished = [&] {
        int n = 0;
        for (auto& c : copies) n += c->state() == QProcess::NotRunning ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(wait_until([&] { return finished() == kCopies - 1; }));

    int survivors = 0;
    for (auto& c : copies) {
        if (c->state() == QProcess::NotRunning) {
            EXPECT_EQ(c->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(c->exitCode(), 0);
            EXPECT_TRUE(QFileInfo::exists(second_file(c)));
        } else {
            ++survivors;
            // The survivor may not have written its line yet when the others ended, so this waits
            // instead of reading once.
            EXPECT_TRUE(wait_first(c));
        }
    }
    EXPECT_EQ(survivors, 1);
    // Counting .first files across the whole output folder also catches a copy that passed the
    // guard and then ended.
    const QStringList firsts = QDir(out.path()).entryList({QStringLiteral("*.first")}, QDir::Files);
    EXPECT_EQ(firsts.size(), 1) << firsts.join(QLatin1Char(' ')).toStdString();
}

// SIGKILL leaves the socket file behind in the runtime folder. A new copy must still take the
// guard despite it, and a later copy must then activate that new one.
TEST_F(GuardProbes, KilledFirstCopyFreesTheGuardAndItsStaleSocket) {
    Child killed = start();
    ASSERT_TRUE(wait_first(killed));
    killed->kill();  // SIGKILL: no clean-up at all
    ASSERT_TRUE(killed->waitForFinished(15000));
    // QDir::System is the filter that lists socket files; ordinary file filters skip them.
    const QStringList sockets = QDir(runtime.path()).entryList({QStringLiteral("*.sock")}, QDir::System);
    EXPECT_EQ(sockets.size(), 1);  // left behind

    Child next = start();
    ASSERT_TRUE(wait_first(next));
    Child later = start();
    expect_ended_with_zero(later);
    EXPECT_TRUE(wait_until([&] { return read_all(first_file(next)).contains("activated\n"); }));
}

// A copy of the probe under another file name, with the same guard name, ends with 0 but must not
// activate the first copy. The final exact comparison shows that only the later same-named copy
// added an activation line.
TEST_F(GuardProbes, CopyOfAnotherFileNameEndsWithoutActivating) {
    const QString renamed = out.path() + QStringLiteral("/guard_probe_renamed");
    ASSERT_TRUE(QFile::copy(QStringLiteral(GUARD_PROBE_PATH), renamed));
    // Owner read and execute are enough for the copied probe to be started.
    ASSERT_TRUE(QFile::setPermissions(renamed, QFile::ReadOwner | QFile::ExeOwner));

    Child first = start();
    ASSERT_TRUE(wait_first(first));
    Child other = start(renamed);
    expect_ended_with_zero(other);
    // A copy of the same file name afterwards is the only activation.
    Child same = start();
    expect_ended_with_zero(same);
    ASSERT_TRUE(wait_until([&] { return read_all(first_file(first)).contains("activated\n"); }));
    EXPECT_EQ(read_all(first_file(first)), QByteArray("first\nactivated\n"));
}

// With "stall" the first copy sleeps instead of running its event loop, so the activation request
// is never answered. The second copy must still end with 0 within the 15 s wait.
TEST_F(GuardProbes, UnansweredActivationDoesNotHoldTheSecondCopy) {
    Child stalled = start(QStringLiteral(GUARD_PROBE_PATH), {QStringLiteral("stall")});
    ASSERT_TRUE(wait_first(stalled));
    Child second = start();
    expect_ended_with_zero(second);
    EXPECT_EQ(stalled->state(), QProcess::Running);
}

// ---- in this process ----

class GuardHere : public ::testing::Test {
protected:
    // Saves whether XDG_RUNTIME_DIR was set, and its value, so TearDown can restore or remove it
    // and the swap does not leak into later tests in this process.
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        ASSERT_EQ(chmod(runtime.path().toLocal8Bit().constData(), 0700), 0);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        had_old = old != nullptr;
        if (had_old) old_value = old;
        setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    }
    void TearDown() override {
        if (had_old) {
            setenv("XDG_RUNTIME_DIR", old_value.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }
    QTemporaryDir runtime;
    bool had_old = false;
    std::string old_value;
};

// An empty name is replaced in place by a hex MD5 digest, and this process takes the guard as the
// first holder in the fresh runtime folder.
TEST_F(GuardHere, EmptyNameBecomesTheMd5OfTheBuiltInGbkText) {
    std::string name;
    EXPECT_TRUE(common::single_instance_guard(name, {}));
    EXPECT_EQ(name, "917b41c1b5ace220c8b4dcacd5857727");
}

// This process takes the guard once, then each case calls it again with the same name as a later
// copy. The injected callbacks record the order routine, optional message box, end. Because
// end_program here only records, the call returns false instead of ending the process. An empty
// message falls back to the built-in text, and the name must come back unchanged.
TEST_F(GuardHere, SecondCopyRunsRoutineMessageAndEndInOrder) {
    std::string name = "guard-here-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    ASSERT_TRUE(common::single_instance_guard(name, {}));

    struct Case {
        bool show_message;
        std::string message;
        std::vector<std::string> expected;
    } cases[] = {
        {true, "", {"routine", "box:对不起,该进程已打开!", "end"}},
        {true, "已在运行", {"routine", "box:已在运行", "end"}},
        {false, "", {"routine", "end"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> steps;
        common::GuardOptions options;
        options.show_message = c.show_message;
        options.message = c.message;
        options.on_second_copy = [&] { steps.push_back("routine"); };
        options.show_message_box = [&](const std::string& text) { steps.push_back("box:" + text); };
        options.end_program = [&] { steps.push_back("end"); };
        std::string same = name;
        EXPECT_FALSE(common::single_instance_guard(same, options));
        EXPECT_EQ(steps, c.expected);
        EXPECT_EQ(same, name);
    }
}

// Only an existing absolute folder with mode 0700 that is not a symlink is accepted. A 0755
// folder, a link to a private folder, a missing path and a relative path all yield the per-uid
// fallback under /tmp, which must then exist as a real 0700 folder.
TEST_F(GuardHere, RuntimeFolderMustBePrivateAndOwned) {
    const std::string fallback = "/tmp/mervo-" + std::to_string(geteuid());
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString open_folder = scratch.path() + QStringLiteral("/open");
    const QString link = scratch.path() + QStringLiteral("/link");
    ASSERT_TRUE(QDir().mkdir(open_folder));
    ASSERT_EQ(chmod(open_folder.toLocal8Bit().constData(), 0755), 0);
    ASSERT_TRUE(QFile::link(runtime.path(), link));  // a link to a private folder

    struct Case {
        QString xdg;
        std::string expected;
    } cases[] = {
        {runtime.path(), runtime.path().toStdString()},
        {open_folder, fallback},
        {link, fallback},
        {scratch.path() + QStringLiteral("/missing"), fallback},
        {QStringLiteral("relative/folder"), fallback},
    };
    for (const auto& c : cases) {
        setenv("XDG_RUNTIME_DIR", c.xdg.toLocal8Bit().constData(), 1);
        EXPECT_EQ(common::user_runtime_folder(), c.expected) << c.xdg.toStdString();
    }
    // Uses lstat, so a symlink at the fallback path would not count as a folder.
    struct stat st {};
    ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// ---- process lookup ----

TEST(FindProcess, MatchesTheWholeExecutableNameNotTheShortComm) {
    testing_support::app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string long_name = "mervo_long_sleeper_name";  // longer than the 15 bytes of comm
    const QString program = dir.path() + QLatin1Char('/') + QString::fromStdString(long_name);
    // The kernel's comm field keeps only the first 15 bytes, so finding this 23-byte name proves
    // the lookup reads the full executable name.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));

    Child sleeper;
    sleeper->start(program, {QStringLiteral("60")});
    ASSERT_TRUE(sleeper->waitForStarted(15000));
    const int pid = static_cast<int>(sleeper->processId());
    // Polled, because the copied program may not be findable under its name right after
    // waitForStarted.
    ASSERT_TRUE(wait_until([&] { return common::find_process_id_by_exe_name(long_name) == pid; }));

    struct Case {
        std::string name;
        bool case_sensitive;
        int expected;
    } cases[] = {
        {long_name, true, pid},
        {"MERVO_Long_Sleeper_NAME", false, pid},
        {"MERVO_Long_Sleeper_NAME", true, 0},
        {long_name.substr(0, 15), false, 0},  // what comm holds
        {long_name + "x", false, 0},
        {"", false, 0},
    };
    // The cases cover an exact match, a case-folded match only when case_sensitive is false, and 0
    // for the 15-byte prefix, a longer name and an empty name.
    for (const auto& c : cases) {
        EXPECT_EQ(common::find_process_id_by_exe_name(c.name, c.case_sensitive), c.expected) << c.name;
    }
    // Never this process itself.
    EXPECT_NE(common::find_process_id_by_exe_name(QFileInfo(QCoreApplication::applicationFilePath())
                                                       .fileName()
                                                       .toStdString()),
              static_cast<int>(getpid()));

    // Once the sleeper has been killed and reaped, the lookup must give 0 again.
    sleeper->kill();
    ASSERT_TRUE(sleeper->waitForFinished(15000));
    EXPECT_EQ(common::find_process_id_by_exe_name(long_name), 0);
}

}  // namespace
