/*
 * Tests archiveThirdPartyAirports, which copies the XML of each known third-party airport from
 * my_thirdparty into the tblo folder, zips that folder and returns the number of airports copied.
 * It also tests zipFolder, whose "[zip]" lines appear in the archiving log. Each test starts in a
 * fresh folder holding three airport files, one of them for the unknown ZZZZ.
 */
#include "airports/tblo_archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "airports/zip_entries.h"
#include "support/test_support.h"

namespace lks {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

class TbloArchiveTest : public testing::Test {
protected:
    // Each file holds "<root>ICAO</root>", which for a four-letter code is 6 + 4 + 7 = 17 bytes,
    // the size the "Adding (data)" line checks.
    void SetUp() override {
        paths.thirdParty = dir / "airports" / "my_thirdparty";
        paths.tblo = dir / "output" / "tblo";
        for (const char* icao : {"EHAM", "KBOS", "ZZZZ"})
            test::writeFile(paths.thirdParty / (std::string(icao) + ".xml"), std::string("<root>") + icao + "</root>");
    }
    // Only ZZZZ is refused; the test expects refused airports to be left out of the archive.
    static bool known(std::string_view icao) { return icao != "ZZZZ"; }
    test::CapturedLog log;
    test::TempDir dir;
    TbloPaths paths;
};

// The old tblo.zip is not a real zip and LFPG.xml is stale. The expected entries show that the old
// archive is replaced and that LFPG.xml does not reach it. EHAM.txt must be removed from
// my_thirdparty, while EHAM.xml stays.
TEST_F(TbloArchiveTest, KnownAirportsAreCopiedAndZippedReplacingTheOldArchive) {
    test::writeFile(paths.tblo / "tblo.zip", "an old archive, not a zip at all");
    test::writeFile(paths.tblo / "LFPG.xml", "from an earlier scan");
    test::writeFile(paths.thirdParty / "EHAM.txt", "learned before");

    EXPECT_EQ(archiveThirdPartyAirports({"EHAM", "KBOS", "ZZZZ"}, known, paths), 2);

    const auto entries = test::zipEntries(paths.zip());
    EXPECT_EQ(entries, (std::map<std::string, std::string>{{"EHAM.xml", "<root>EHAM</root>"},
                                                            {"KBOS.xml", "<root>KBOS</root>"}}));
    EXPECT_FALSE(fs::exists(paths.tblo / "ZZZZ.xml"));
    EXPECT_FALSE(fs::exists(paths.thirdParty / "EHAM.txt"));
    EXPECT_TRUE(fs::exists(paths.thirdParty / "EHAM.xml"));
    const std::string text = log.text();
    EXPECT_THAT(text, HasSubstr((paths.thirdParty / "EHAM.xml").string() + " copied to " + paths.tblo.string()));
    EXPECT_THAT(text, HasSubstr("[zip] Source dir : " + paths.tblo.string()));
    EXPECT_THAT(text, HasSubstr("[zip] Target file: " + paths.zip().string()));
    EXPECT_THAT(text, HasSubstr("[zip] Removing old zip " + paths.zip().string()));
    EXPECT_THAT(text, HasSubstr("[zip] Adding (data) " + (paths.tblo / "EHAM.xml").string() + " -> EHAM.xml (17 bytes)"));
    EXPECT_THAT(text, HasSubstr("[zip] Added 2 files, ok_close=true, exists=true, size="));
    EXPECT_THAT(text, HasSubstr("\n! Mail " + paths.zip().string() + " to support@"));

    // A second round replaces the archive again instead of adding to it.
    EXPECT_EQ(archiveThirdPartyAirports({"KBOS"}, known, paths), 1);
    EXPECT_EQ(test::zipEntries(paths.zip()).size(), 1u);
}

// When every listed airport is refused, the count is 0, only the "no learning needed" line is
// logged, and no archive or zip log appears.
TEST_F(TbloArchiveTest, NothingToLearn) {
    EXPECT_EQ(archiveThirdPartyAirports({"ZZZZ"}, known, paths), 0);
    EXPECT_TRUE(log.contains("All your third party airports are recognised, no off line learning needed."));
    EXPECT_FALSE(fs::exists(paths.zip()));
    EXPECT_FALSE(log.contains("[zip]"));
}

TEST_F(TbloArchiveTest, FailuresAreLoggedAndTheRestGoesOn) {
    // LSZH is not refused but has no XML file, so its copy failure is logged and KBOS is still
    // archived, giving 1.
    EXPECT_EQ(archiveThirdPartyAirports({"LSZH", "KBOS"}, known, paths), 1);  // LSZH.xml is missing
    EXPECT_TRUE(log.contains("==> '" + (paths.thirdParty / "LSZH.xml").string() + "' failed to copy '"));
    EXPECT_EQ(test::zipEntries(paths.zip()).size(), 1u);

    // zipFolder returns false both when the source is not a directory and when the target folder
    // does not exist.
    EXPECT_FALSE(zipFolder(dir / "nowhere", dir / "x.zip"));
    EXPECT_TRUE(log.contains("[zip] Not a directory: " + (dir / "nowhere").string()));
    test::writeFile(dir / "src" / "a.txt", "a");
    EXPECT_FALSE(zipFolder(dir / "src", dir / "missing-folder" / "x.zip"));
    // libzip writes only on close: an unwritable target fails there.
    EXPECT_TRUE(log.contains("[zip] Could not open archive for writing") || log.contains("ok_close=false, exists=false"))
        << log.text();
}

}  // namespace
}  // namespace lks
