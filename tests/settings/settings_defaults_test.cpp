/*
 * Tests write_default_print_settings, which takes a resources folder path ending in a slash and
 * returns the path of mervo_setting.ini inside it. It writes the fixed print section only when
 * that file does not exist yet. An existing file is left byte for byte as it is, even when it
 * lacks the print section. A deleted file is written again from the defaults alone.
 * engine::read_setting and write_setting check values and change the file between calls.
 */
#include "records/settings_defaults.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/settings_file.h"

namespace {

// Reads the whole file in binary mode so the \r\n line ends and the GBK bytes reach the comparison
// unchanged.
std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The fifteen print defaults in GBK, in order, with Windows line ends.
const char* const fresh_file =
    "[\xB4\xF2\xD3\xA1\xC4\xDA\xC8\xDD]\r\n"                                   // [打印内容]
    "\xD5\xEF\xC1\xC6\xBA\xC5=1\r\n"                                          // 诊疗号=1
    "\xD6\xF7\xCB\xDF=1\r\n"                                                  // 主诉=1
    "\xCF\xD6\xB2\xA1\xCA\xB7=1\r\n"                                          // 现病史=1
    "\xCC\xE5\xB8\xF1\xBC\xEC\xB2\xE9=1\r\n"                                  // 体格检查=1
    "\xBC\xC8\xCD\xF9\xCA\xB7=1\r\n"                                          // 既往史=1
    "\xD5\xEF\xB6\xCF=1\r\n"                                                  // 诊断=1
    "\xD6\xCE\xC1\xC6\xD4\xAD\xD4\xF2=1\r\n"                                  // 治疗原则=1
    "\xB4\xA6\xB7\xBD=1\r\n"                                                  // 处方=1
    "\xD2\xBD\xC9\xFA\xC5\xFA\xD7\xA2=1\r\n"                                  // 医生批注=1
    "\xB1\xB8\xD7\xA2=1\r\n"                                                  // 备注=1
    "\xD5\xEF\xC1\xC6\xD2\xBD\xCA\xA6=1\r\n"                                  // 诊疗医师=1
    "\xBE\xCD\xD5\xEF\xC8\xD5\xC6\xDA=1\r\n"                                  // 就诊日期=1
    "\xB1\xB8\xD7\xA2\xB1\xEA\xCC\xE2\xC0\xE0\xD0\xCD=0\r\n"                  // 备注标题类型=0
    "\xB4\xA6\xB7\xBD\xB4\xA6\xD6\xCE\xB1\xEA\xCC\xE2=\xA1\xBE\xB4\xA6\xB7\xBD\xA1\xBF\r\n"  // 处方处治标题=【处方】
    "\xD7\xD4\xB6\xA8\xD2\xE5\xB4\xF2\xD3\xA1\xC8\xD5\xC6\xDA=0\r\n";         // 自定义打印日期=0

// The comparison with fresh_file is exact, so key order, GBK encoding and \r\n line ends are all
// part of what is checked. read_setting then returns the value as UTF-8.
TEST(PrintDefaults, FreshFileHoldsTheFifteenDefaultsInOrder) {
    QTemporaryDir dir;
    const std::string resources = dir.path().toStdString() + "/";
    const std::string path = records::write_default_print_settings(resources);
    EXPECT_EQ(path, resources + "mervo_setting.ini");
    EXPECT_EQ(bytes_of(path), fresh_file);
    EXPECT_EQ(engine::read_setting(path, "打印内容", "处方处治标题"), "【处方】");
    // A second start leaves the file alone.
    ASSERT_TRUE(engine::write_setting(path, "打印内容", "主诉", "0"));
    // 主诉 was changed to 0 just before, so an unchanged file after the second call shows that an
    // existing file is detected and kept rather than reset to the defaults.
    const std::string changed = bytes_of(path);
    EXPECT_EQ(records::write_default_print_settings(resources), path);
    EXPECT_EQ(bytes_of(path), changed);
}

// An existing file without a print section gets nothing added, so 诊疗号 reads as empty.
TEST(PrintDefaults, ExistingFileWithoutThePrintSectionGetsNoDefaults) {
    QTemporaryDir dir;
    const std::string resources = dir.path().toStdString() + "/";
    const std::string path = resources + "mervo_setting.ini";
    std::ofstream(path, std::ios::binary) << "[other]\r\nk=v\r\n";
    EXPECT_EQ(records::write_default_print_settings(resources), path);
    EXPECT_EQ(bytes_of(path), "[other]\r\nk=v\r\n");
    EXPECT_EQ(engine::read_setting(path, "打印内容", "诊疗号"), "");
}

// The 数据库 key written before the removal is gone afterwards: the new file holds the defaults and
// nothing carried over from the old one.
TEST(PrintDefaults, DeletedFileIsWrittenAgain) {
    QTemporaryDir dir;
    const std::string resources = dir.path().toStdString() + "/";
    const std::string path = records::write_default_print_settings(resources);
    ASSERT_TRUE(engine::write_setting(path, "数据库", "备份开关", "真"));
    ASSERT_EQ(std::remove(path.c_str()), 0);
    records::write_default_print_settings(resources);
    EXPECT_EQ(bytes_of(path), fresh_file);
    EXPECT_EQ(engine::read_setting(path, "数据库", "备份开关"), "");
}

}  // namespace
