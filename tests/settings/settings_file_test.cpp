/*
 * Tests read_setting and write_setting on an INI-style file kept in GBK with \r\n lines. Reads
 * return UTF-8 and give an empty string for anything absent or unreadable. A write changes one key
 * in place and keeps every other byte. Each write uses a lock file beside the settings file and a
 * temporary file renamed over it, so the .lock file stays and no temporary file may remain.
 * Further tests cover cutting long values, refusing bad names, keeping file modes, read-only cases
 * run as an unprivileged user, killed writers and concurrent writer processes.
 */
#include "engine/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "common/text.h"
#include "tests/support/unprivileged.h"

namespace {

using engine::read_setting;
using engine::write_setting;

// Each test gets a fresh temporary folder. path names the settings file in it, which does not
// exist until a test writes it.
class SettingsFileTest : public ::testing::Test {
protected:
    // The folder path as std::string, used for path and for the directory listing.
    std::string folder() const { return dir.path().toStdString(); }
    // Raw file bytes, with no decoding, so tests can compare exact GBK output and \r\n line ends.
    std::string bytes() const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Replaces the file with the given bytes as they are, so tests can plant invalid GBK, lone \n
    // line ends or hand-made spacing.
    void put(const std::string& raw) const { std::ofstream(path, std::ios::binary) << raw; }
    // Every entry name in the folder. Used to prove that only the settings file and its .lock are
    // left.
    std::set<std::string> names() const {
        std::set<std::string> result;
        for (const auto& entry : std::filesystem::directory_iterator(folder()))
            result.insert(entry.path().filename().string());
        return result;
    }

    // dir must be declared before path: members are built in declaration order, and path's
    // initializer calls folder() on dir.
    QTemporaryDir dir;
    const std::string path = folder() + "/mervo_setting.ini";
};

// An empty path, section or key, an absent file, section or key, and a path that names a folder
// all read as an empty string rather than failing.
TEST_F(SettingsFileTest, MissingFileSectionKeyOrArgumentReadsEmpty) {
    EXPECT_EQ(read_setting(path, "数据库", "备份目录"), "");
    put(common::utf8_to_gbk("[数据库]\r\n备份目录=/backup\r\n"));
    EXPECT_EQ(read_setting(path, "数据库", "备份目录"), "/backup");
    EXPECT_EQ(read_setting(path, "其他设置", "备份目录"), "");
    EXPECT_EQ(read_setting(path, "数据库", "备份开关"), "");
    EXPECT_EQ(read_setting("", "数据库", "备份目录"), "");
    EXPECT_EQ(read_setting(path, "", "备份目录"), "");
    EXPECT_EQ(read_setting(path, "数据库", ""), "");
    EXPECT_EQ(read_setting(folder(), "数据库", "备份目录"), "");  // a folder
}

// A new section goes after the existing ones in the order of the first writes. Writing an empty
// value makes the key read back as empty.
TEST_F(SettingsFileTest, WriteCreatesFileAndSectionInGbk) {
    EXPECT_TRUE(write_setting(path, "诊所机构信息", "诊所名称", "仁心诊所"));
    EXPECT_TRUE(write_setting(path, "升级相关", "升级版本", "6"));
    EXPECT_EQ(bytes(), common::utf8_to_gbk("[诊所机构信息]\r\n诊所名称=仁心诊所\r\n[升级相关]\r\n升级版本=6\r\n"));
    EXPECT_EQ(read_setting(path, "诊所机构信息", "诊所名称"), "仁心诊所");
    EXPECT_EQ(read_setting(path, "升级相关", "升级版本"), "6");
    EXPECT_TRUE(write_setting(path, "升级相关", "升级版本", "7"));
    EXPECT_EQ(read_setting(path, "升级相关", "升级版本"), "7");
    EXPECT_TRUE(write_setting(path, "升级相关", "升级版本", ""));
    EXPECT_EQ(read_setting(path, "升级相关", "升级版本"), "");
    // Only the file and its lock file remain: no temporary file.
    EXPECT_EQ(names(), (std::set<std::string>{"mervo_setting.ini", "mervo_setting.ini.lock"}));
}

// Section and key names match ignoring ASCII case and the blanks around them. A write keeps the
// key's own spelling and spacing up to '=', but replaces everything after '=', including the
// trailing blanks of "/a  ".
TEST_F(SettingsFileTest, NamesCompareWithoutAsciiCaseOrBlanks) {
    put("[Backup]\r\n  Folder = /a  \r\n");
    EXPECT_EQ(read_setting(path, "BACKUP", "folder"), "/a");
    EXPECT_EQ(read_setting(path, " backup ", "FOLDER"), "/a");
    EXPECT_TRUE(write_setting(path, "backup", "FOLDER", "/b"));
    EXPECT_EQ(bytes(), "[Backup]\r\n  Folder =/b\r\n");  // the key keeps its spelling
    EXPECT_EQ(read_setting(path, "Backup", "Folder"), "/b");
}

// Lines ending in a bare \n stay that way. A new key goes after the last key of its section and
// before the blank line that ends it, as 备份目录 does. The unterminated last line 诊所名称=仁心 gets a \r\n
// before 联系电话 follows it. A section not yet present is added at the end.
TEST_F(SettingsFileTest, WriteKeepsTheRestOfTheFile) {
    const std::string before = common::utf8_to_gbk(
        "; made by hand\n"
        "[其他设置]\n"
        "模糊搜索=1\n"
        "\n"
        "[数据库]\r\n"
        "备份开关=假\r\n"
        "备份方式=0\r\n"
        "\r\n"
        "[诊所机构信息]\r\n"
        "诊所名称=仁心");
    put(before);
    ASSERT_TRUE(write_setting(path, "数据库", "备份开关", "真"));
    ASSERT_TRUE(write_setting(path, "数据库", "备份目录", "/备份"));
    ASSERT_TRUE(write_setting(path, "诊所机构信息", "联系电话", "010"));
    ASSERT_TRUE(write_setting(path, "打印内容", "诊疗号", "0"));
    EXPECT_EQ(bytes(), common::utf8_to_gbk(
                           "; made by hand\n"
                           "[其他设置]\n"
                           "模糊搜索=1\n"
                           "\n"
                           "[数据库]\r\n"
                           "备份开关=真\r\n"
                           "备份方式=0\r\n"
                           "备份目录=/备份\r\n"
                           "\r\n"
                           "[诊所机构信息]\r\n"
                           "诊所名称=仁心\r\n"
                           "联系电话=010\r\n"
                           "[打印内容]\r\n"
                           "诊疗号=0\r\n"));
}

// Values are cut to at most 10239 GBK bytes. 10239 a's survive whole, and 10300 b's keep 10239.
// 5120 中 take 10240 bytes, and a cut at 10239 would split the last character, so that whole
// character goes: 5119 remain, which is 10238 GBK bytes and three UTF-8 bytes fewer than the
// input.
TEST_F(SettingsFileTest, LongValuesAreCutAtACharacterBoundary) {
    const std::string ascii_whole(10239, 'a');
    const std::string ascii_long(10300, 'b');
    std::string chinese_long;
    for (int i = 0; i < 5120; ++i) chinese_long += "中";  // 10240 GBK bytes
    ASSERT_TRUE(write_setting(path, "s", "whole", ascii_whole));
    ASSERT_TRUE(write_setting(path, "s", "long", ascii_long));
    ASSERT_TRUE(write_setting(path, "s", "chinese", chinese_long));
    EXPECT_EQ(read_setting(path, "s", "whole"), ascii_whole);
    EXPECT_EQ(read_setting(path, "s", "long"), std::string(10239, 'b'));
    const std::string cut = read_setting(path, "s", "chinese");
    EXPECT_EQ(common::text_byte_length(cut), 10238u);
    EXPECT_EQ(cut, chinese_long.substr(0, chinese_long.size() - 3));
}

// Each CR, LF or NUL in a value becomes one blank. "x\r\n[打印内容]…" therefore stays on 备注's own line
// as "x  [打印内容]…". 主诉 keeps 1, and no key c is created from "c=d".
TEST_F(SettingsFileTest, ValueCannotInjectAKeyOrSection) {
    ASSERT_TRUE(write_setting(path, "打印内容", "主诉", "1"));
    ASSERT_TRUE(write_setting(path, "打印内容", "备注", "x\r\n[打印内容]\r\n主诉=0"));
    ASSERT_TRUE(write_setting(path, "打印内容", "诊断", std::string("a\0b\nc=d", 7)));
    EXPECT_EQ(read_setting(path, "打印内容", "主诉"), "1");
    EXPECT_EQ(read_setting(path, "打印内容", "备注"), "x  [打印内容]  主诉=0");
    EXPECT_EQ(read_setting(path, "打印内容", "诊断"), "a b c=d");
    EXPECT_EQ(read_setting(path, "打印内容", "c"), "");
    EXPECT_EQ(bytes(), common::utf8_to_gbk("[打印内容]\r\n主诉=1\r\n备注=x  [打印内容]  主诉=0\r\n诊断=a b c=d\r\n"));
}

// A section or key containing '=', a bracket, a line break or NUL, or one that is empty or only
// blanks, is refused. Nothing is written and reading it gives an empty string.
TEST_F(SettingsFileTest, NamesThatWouldBreakTheFileAreRefused) {
    ASSERT_TRUE(write_setting(path, "s", "k", "1"));
    const std::string before = bytes();
    const std::pair<std::string, std::string> refused[] = {
        {"s", "k=x"},   {"s", "[t]"},       {"s", "a\r\nk"}, {"s", std::string("a\0b", 3)},
        {"s]x", "k"},   {"s\r\n[t", "k"},   {"", "k"},       {"s", " "},
        {" ", "k"},
    };
    for (const auto& [section, key] : refused) {
        EXPECT_FALSE(write_setting(path, section, key, "2")) << section << "/" << key;
        EXPECT_EQ(read_setting(path, section, key), "") << section << "/" << key;
    }
    // One bad key among several makes write_settings fail without writing "ok" either, as the
    // unchanged bytes show.
    EXPECT_FALSE(engine::write_settings(path, "s", {{"ok", "1"}, {"k=2", "2"}}));  // all or nothing
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(read_setting(path, "s", "k"), "1");
}

// Each byte that is not valid GBK reads as U+FFFD, including the lone 0x81 at the end of the
// value. A write to another key still copies those lines byte for byte and changes only the good
// line.
TEST_F(SettingsFileTest, InvalidGbkStillReadsAndStaysUntouched) {
    const std::string raw = "[s]\r\nbad=\xFF\xFE" "ab\x81\r\n\x80\xFF=1\r\ngood=\xD6\xD0\r\n";
    put(raw);
    EXPECT_EQ(read_setting(path, "s", "bad"), "\uFFFD\uFFFD" "ab\uFFFD");
    EXPECT_EQ(read_setting(path, "s", "good"), "中");
    ASSERT_TRUE(write_setting(path, "s", "good", "文"));
    EXPECT_EQ(bytes(), "[s]\r\nbad=\xFF\xFE" "ab\x81\r\n\x80\xFF=1\r\ngood=\xCE\xC4\r\n");
}

// A character that GBK cannot hold is written in a way that reads back as the same UTF-8 text.
TEST_F(SettingsFileTest, CharactersOutsideGbkSurvive) {
    ASSERT_TRUE(write_setting(path, "诊所机构信息", "法人姓名", "王𠀀"));
    EXPECT_EQ(read_setting(path, "诊所机构信息", "法人姓名"), "王𠀀");
}

// A missing parent folder, or a folder standing at the file's path, makes the write return false.
TEST_F(SettingsFileTest, FailsWithoutTheFolderOrOnAFolder) {
    EXPECT_FALSE(write_setting(folder() + "/missing/mervo_setting.ini", "s", "k", "v"));
    std::filesystem::create_directory(path);
    EXPECT_FALSE(write_setting(path, "s", "k", "v"));
}

// A rewrite keeps the existing file's permission bits, here 0640, rather than the mode a newly
// made file would get.
TEST_F(SettingsFileTest, KeepsTheModeOfTheFile) {
    ASSERT_TRUE(write_setting(path, "s", "k", "1"));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(write_setting(path, "s", "k", "2"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A read-only settings file, or a read-only folder, is never replaced by the
// rename of the new file: the write fails and the file stays as it was. The
// writes run as a user without privileges (root ignores file modes).
TEST_F(SettingsFileTest, AReadOnlyFileOrFolderIsNeverReplaced) {
    struct Case {
        const char* name;
        mode_t file_mode;
        mode_t folder_mode;
        bool written;
    };
    const Case cases[] = {
        {"writable", 0644, 0755, true},
        {"read-only file", 0444, 0755, false},
        {"read-only folder", 0644, 0555, false},
    };
    // The folder is reset to 0755 before each round, so the privileged setup can delete the file
    // and write it afresh with the old name 旧名.
    ASSERT_EQ(::chmod(folder().c_str(), 0755), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chmod(folder().c_str(), 0755), 0);
        ::unlink(path.c_str());
        ASSERT_TRUE(write_setting(path, "诊所机构信息", "诊所名称", "旧名"));
        const std::string before = bytes();
        // The folder, the file and its lock go to the unprivileged user, so only the chosen modes
        // decide the outcome. The lock is kept writable so that taking the lock is never the
        // reason a write fails.
        for (const std::string& p : {folder(), path, path + ".lock"})
            ASSERT_TRUE(testing_support::give_to_unprivileged_user(p)) << p;
        ASSERT_EQ(::chmod(path.c_str(), c.file_mode), 0);
        ASSERT_EQ(::chmod((path + ".lock").c_str(), 0644), 0);
        ASSERT_EQ(::chmod(folder().c_str(), c.folder_mode), 0);
        // An empty optional means the unprivileged run itself did not complete, which is asserted
        // apart from the write result. true needs both write_setting and write_settings to
        // succeed.
        const std::optional<bool> written = testing_support::run_unprivileged([&] {
            return write_setting(path, "诊所机构信息", "诊所名称", "新名") &&
                   engine::write_settings(path, "打印内容", {{"主诉", "0"}});
        });
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(*written, c.written);
        // Only a refused write must leave the bytes as they were. Every case, refused or not, must
        // leave no temporary file.
        if (!c.written) {
            EXPECT_EQ(bytes(), before);
        }
        EXPECT_EQ(read_setting(path, "诊所机构信息", "诊所名称"), c.written ? "新名" : "旧名");
        EXPECT_EQ(names(), (std::set<std::string>{"mervo_setting.ini", "mervo_setting.ini.lock"}));
    }
    // Back to 0755 so the temporary folder can be removed at the end of the test.
    ASSERT_EQ(::chmod(folder().c_str(), 0755), 0);
}

// A writer killed at any moment leaves at most a temporary file that the next
// write, or the tidying at the main program's start, removes.
TEST_F(SettingsFileTest, NoTemporaryFileOutlivesTheNextWriteAfterAKilledWriter) {
    // Of the two planted files, remove_settings_leftovers removes the dead writer's temporary file
    // and keeps .tmp-copy, as the expected names show.
    ASSERT_TRUE(write_setting(path, "s", "k", "0"));
    // As a writer killed before its rename leaves it (its process is gone).
    std::ofstream(folder() + "/.mervo_setting.ini.tmp-999999-0") << "[s]\r\nk=half";
    std::ofstream(folder() + "/.mervo_setting.ini.tmp-copy") << "[s]\r\n";  // the user's own file
    engine::remove_settings_leftovers(path);
    EXPECT_EQ(names(), (std::set<std::string>{"mervo_setting.ini", "mervo_setting.ini.lock", ".mervo_setting.ini.tmp-copy"}));
    ::unlink((folder() + "/.mervo_setting.ini.tmp-copy").c_str());
    // Each round forks a writer that writes values of about 4000 bytes in an endless loop. After
    // its third write it sends one byte through the pipe, so the SIGKILL lands at an unknown point
    // in a later write. The parent's next write must leave only the file and its lock, with its
    // own key readable.
    for (int round = 0; round < 5; ++round) {
        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves only through _exit, either on a failed write or a failed pipe write, so
        // the forked copy never returns into the test framework.
        if (pid == 0) {
            ::close(progress[0]);
            for (int i = 1;; ++i) {
                if (!write_setting(path, "s", "k", std::to_string(i) + std::string(4000, 'v'))) ::_exit(1);
                if (i == 3 && ::write(progress[1], "x", 1) != 1) ::_exit(1);
            }
        }
        ::close(progress[1]);
        char c = 0;
        ASSERT_EQ(::read(progress[0], &c, 1), 1);  // the writer is under way
        ::close(progress[0]);
        ::kill(pid, SIGKILL);
        ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
        ASSERT_TRUE(write_setting(path, "s", "other", std::to_string(round)));
        EXPECT_EQ(names(), (std::set<std::string>{"mervo_setting.ini", "mervo_setting.ini.lock"}));
        EXPECT_EQ(read_setting(path, "s", "other"), std::to_string(round));
    }
}

// create_settings_file returns false when the file exists and keeps its bytes unchanged.
TEST_F(SettingsFileTest, CreateSettingsFileNeverTouchesAnExistingFile) {
    put("[x]\r\n");
    EXPECT_FALSE(engine::create_settings_file(path, "s", {{"k", "v"}}));
    EXPECT_EQ(bytes(), "[x]\r\n");
}

// Several processes write different keys at the same time: every key survives.
TEST_F(SettingsFileTest, ConcurrentWritersLoseNoKey) {
    // Four forked processes write 15 keys each, 60 in all. Odd writers use 数据库 and even writers
    // use 升级相关, with names 键w_k so that no two keys collide. Every key must still be present
    // afterwards, so no write may drop a key written by another process.
    constexpr int writers = 4;
    constexpr int keys_each = 15;
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int k = 0; k < keys_each; ++k)
                ok = write_setting(path, w % 2 ? "数据库" : "升级相关", "键" + std::to_string(w) + "_" + std::to_string(k),
                                   "值" + std::to_string(k)) &&
                     ok;
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    // A child exits with 0 only when all of its writes returned true.
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < writers; ++w)
        for (int k = 0; k < keys_each; ++k)
            EXPECT_EQ(read_setting(path, w % 2 ? "数据库" : "升级相关", "键" + std::to_string(w) + "_" + std::to_string(k)),
                      "值" + std::to_string(k));
    EXPECT_EQ(names(), (std::set<std::string>{"mervo_setting.ini", "mervo_setting.ini.lock"}));
}

}  // namespace
