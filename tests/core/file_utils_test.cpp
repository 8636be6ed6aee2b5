/*
 * Tests file helpers: saving generations by inserting zeros before the extension, removing files
 * from a folder's top level (all files, or only .xml files), and atomic whole-file writes.
 */
#include <gtest/gtest.h>

#include "core/file_utils.h"
#include "support/test_support.h"

namespace lks {
namespace {

namespace fs = std::filesystem;

// One generation copies parameters.xml over parameters0.xml, so "old" is replaced by "new".
TEST(FileUtilsTest, OneGenerationInsertsZeroBeforeTheDot) {
    test::TempDir dir;
    test::writeFile(dir / "parameters.xml", "new");
    test::writeFile(dir / "parameters0.xml", "old");
    gf_save1GenerationOf(dir / "parameters.xml");
    EXPECT_EQ(test::readFile(dir / "parameters0.xml"), "new");
}

// Without a dot there is no place to insert the zero, so only a log line is written and the folder
// still holds just README.
TEST(FileUtilsTest, NoDotLogsAndCopiesNothing) {
    test::CapturedLog log;
    test::TempDir dir;
    test::writeFile(dir / "README", "x");
    gf_saveUpto3GenerationsOf(dir / "README");
    EXPECT_TRUE(log.contains("gf_saveUpto3GenerationsOf: no dot in filename:"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Both removals act only on the top level: sub/c.xml survives both calls, and the sub folder is
// kept.
TEST(FileUtilsTest, RemovesFilesButKeepsFolders) {
    test::TempDir dir;
    test::writeFile(dir / "a.xml", "a");
    test::writeFile(dir / "b.txt", "b");
    test::writeFile(dir / "sub" / "c.xml", "c");
    gf_removeXMLFilesFromDirectory(dir.path());
    EXPECT_FALSE(fs::exists(dir / "a.xml"));
    EXPECT_TRUE(fs::exists(dir / "b.txt"));
    EXPECT_TRUE(fs::exists(dir / "sub" / "c.xml"));
    gf_removeFilesFromDirectory(dir.path());
    EXPECT_FALSE(fs::exists(dir / "b.txt"));
    EXPECT_TRUE(fs::exists(dir / "sub"));
    EXPECT_EQ(countFiles(dir.path()), 1u);
    gf_removeFilesFromDirectory(dir / "missing");  // neither throws nor logs
}

// The shorter new content replacing a longer one checks that the file is truncated, and the single
// file left shows that no temporary remains. A missing target folder makes the write return false.
TEST(FileUtilsTest, AtomicWriteReplacesWholeFileAndLeavesNoTemporaries) {
    test::TempDir dir;
    test::writeFile(dir / "f.xml", "old content that is longer");
    ASSERT_TRUE(writeFileAtomically(dir / "f.xml", "new"));
    EXPECT_EQ(test::readFile(dir / "f.xml"), "new");
    EXPECT_EQ(countFiles(dir.path()), 1u);
    EXPECT_FALSE(writeFileAtomically(dir / "missing-folder" / "f.xml", "x"));
}

}  // namespace
}  // namespace lks
