/*
 * Tests the file-system helpers on real paths, including non-ASCII names, under a temporary
 * folder: existence tests that tell files from folders, create_folder_tree making every missing
 * level, and program_folder naming the folder of the running test binary.
 */
#include "common/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

namespace {

using namespace common;

class FilesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string root() const { return dir.path().toStdString(); }
};

TEST_F(FilesTest, FileAndFolderTests) {
    const std::string file = root() + "/资源数据.ini";
    std::ofstream(file) << "x";
    EXPECT_TRUE(file_exists_unicode(file));
    EXPECT_FALSE(folder_exists(file));
    // A folder is not a file and an empty path is neither, so these report false.
    EXPECT_FALSE(file_exists_unicode(root()));
    EXPECT_TRUE(folder_exists(root()));
    EXPECT_FALSE(file_exists_unicode(root() + "/nothing"));
    EXPECT_FALSE(folder_exists(root() + "/nothing"));
    EXPECT_FALSE(file_exists_unicode(""));
    EXPECT_FALSE(folder_exists(""));
}

TEST_F(FilesTest, CreateFolderTreeCreatesEveryMissingLevel) {
    const std::string deep = root() + "/病例数据/a/b/c";
    EXPECT_TRUE(create_folder_tree(deep));
    EXPECT_TRUE(folder_exists(deep));
    // Calling it again on a folder that exists still succeeds, and a trailing slash is accepted.
    EXPECT_TRUE(create_folder_tree(deep));  // exists already
    EXPECT_TRUE(create_folder_tree(root() + "/快捷短语/"));
    EXPECT_TRUE(folder_exists(root() + "/快捷短语"));
}

TEST_F(FilesTest, CreateFolderTreeFailsWhereAFileIsInTheWay) {
    std::ofstream(root() + "/file") << "x";
    EXPECT_FALSE(create_folder_tree(root() + "/file"));
    // A file in the way fails the call, whether it sits at the path itself or at a parent, and the
    // file is left in place.
    EXPECT_FALSE(create_folder_tree(root() + "/file/sub"));
    EXPECT_TRUE(file_exists_unicode(root() + "/file"));
}

TEST_F(FilesTest, ShortPathsAreOnlyTested) {
    const std::string here = std::filesystem::current_path().string();
    // Working inside the temporary folder makes the relative names land there; the old working
    // directory is restored at the end.
    ASSERT_EQ(::chdir(root().c_str()), 0);
    // Paths this short are only checked, not created: ab does not exist and stays absent, while /
    // exists and so succeeds. Three letters are long enough to be created.
    EXPECT_FALSE(create_folder_tree("ab"));
    EXPECT_FALSE(folder_exists("ab"));
    EXPECT_TRUE(create_folder_tree("abc"));
    EXPECT_TRUE(create_folder_tree("/"));
    EXPECT_FALSE(create_folder_tree(""));
    ASSERT_EQ(::chdir(here.c_str()), 0);
}

TEST(ProgramFolder, IsTheFolderOfTheRunningExecutable) {
    const std::string folder = program_folder();
    ASSERT_FALSE(folder.empty());
    // The folder is given without a trailing slash and holds the test_common binary itself.
    EXPECT_NE(folder.back(), '/');
    EXPECT_TRUE(folder_exists(folder));
    EXPECT_TRUE(file_exists_unicode(folder + "/test_common"));
}

}  // namespace
