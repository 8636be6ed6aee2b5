/*
 * Tests the regcode readers: parsing one line of a user regcode file, and loading tables from the
 * encrypted AIG file plus user .txt files. The fixture points LiveryPaths at a temporary program
 * directory and creates the user regcode folder. writeAig encrypts AIG XML to the path the loader
 * reads. loadRegcodes fills RegcodeTables from the AIG file first and the user files after, so
 * later entries replace earlier ones; conflicts go to the inline and offline report files.
 * loadDontUseTitles collects the titles that come with no registrations.
 */
#include "liveries/regcodes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "liveries/stream_decrypt.h"
#include "support/test_support.h"

namespace lks {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;

TEST(RegcodeLines, FieldsSpecialMarkAndLengthRule) {
    struct Case {
        const char* line;
        bool parsed;
        std::vector<std::string> regs;
        bool special;
        const char* warning;
    };
    // A line is title;registrations[;#], with spaces trimmed and registrations split at commas.
    // The first line counts as special with no '#'; the third, with three registrations and no
    // mark, does not. "HB" is too short and "HB-ABCDEFGHIJK" too long; both reject the line with a
    // warning naming the file. "a;b" and a line without ';' are rejected silently.
    const Case cases[] = {
        {"Swiss A320 HB-JLT;HB-JLT", true, {"HB-JLT"}, true, ""},
        {" Swiss A320 ; HB-JLA , HB-JLB ; # ", true, {"HB-JLA", "HB-JLB"}, true, ""},
        {"Swiss A320;HB-JLA,HB-JLB,HB-JLC", true, {"HB-JLA", "HB-JLB", "HB-JLC"}, false, ""},
        {"Never this one;", true, {}, false, ""},
        {"Swiss A320;HB", false, {}, false, "wrong regcode length 'HB' in my.txt"},
        {"Swiss A320;HB-ABCDEFGHIJK", false, {}, false, "wrong regcode length 'HB-ABCDEFGHIJK' in my.txt"},
        {"a;b", false, {}, false, ""},
        {"no separator here", false, {}, false, ""},
    };
    for (const auto& c : cases) {
        std::string warning;
        auto entry = parseRegcodeLine(c.line, "my.txt", warning);
        EXPECT_EQ(entry.has_value(), c.parsed) << c.line;
        EXPECT_EQ(warning, c.warning) << c.line;
        // Fields are only compared for lines that parsed.
        if (!entry) continue;
        EXPECT_EQ(entry->registrations, c.regs) << c.line;
        EXPECT_EQ(entry->special, c.special) << c.line;
    }
}

class RegcodeSources : public testing::Test {
protected:
    void SetUp() override {
        // Every path the loaders use derives from this root.
        paths.root = program.path();
        fs::create_directories(paths.myRegcodes());
    }
    void writeAig(const std::string& elements) {
        test::writeFile(program / "aig.xml", "<root><aig>" + elements + "</aig></root>");
        fs::create_directories(paths.input());
        // Encrypts into the input folder, where the loader looks for the AIG file.
        streamEncryptFile(program / "aig.xml", paths.aigEncrypted());
    }
    // A livery with no registration unless one is given.
    Livery livery(std::string title, std::string reg = "") {
        Livery l;
        l.title = std::move(title);
        l.registration = std::move(reg);
        return l;
    }

    test::CapturedLog log;
    test::TempDir program;
    LiveryPaths paths;
};

TEST_F(RegcodeSources, LaterSourcesReplaceEarlierOnes) {
    std::vector<Livery> liveries{livery("Livery A", "HB-AAA"), livery("Livery B"), livery("Livery C"),
                                 livery("Livery D", "HB-AAA"), livery("Livery E")};
    // The set holds views into the titles stored in liveries, so liveries must outlive it and must
    // not reallocate while it is used.
    std::unordered_set<std::string_view> installed;
    for (const auto& l : liveries) installed.insert(l.title);
    // The second Livery B element is dropped as a repeated title, and "Not installed" is ignored.
    // Livery E carries the special flag s="true".
    writeAig(R"(<l t="Livery B" r="HB-AAA,HB-BBB"/><l t="Livery B" r="HB-XXX"/><l t="Not installed" r="HB-CCC"/>)"
             R"(<l t="Livery E" r="HB-EEE" s="true"/>)");
    // The upper-case .TXT extension is still read, while the .csv file is not. These user lines
    // run after AIG: Livery C takes HB-AAA from Livery B, and Livery B gets HB-X1,HB-X2 marked
    // special by '#'.
    test::writeFile(paths.myRegcodes() / "mine.TXT", "Livery C;HB-AAA\nLivery B;HB-X1,HB-X2;#\n");
    test::writeFile(paths.myRegcodes() / "ignored.csv", "Livery A;HB-CCC\n");

    RegcodeTables tables;
    loadRegcodes(tables, liveries, installed, paths);

    ASSERT_NE(tables.liveryOf("HB-AAA"), nullptr);
    EXPECT_EQ(*tables.liveryOf("HB-AAA"), "Livery C");
    EXPECT_EQ(*tables.liveryOf("HB-BBB"), "Livery B");
    // The registration from the repeated Livery B element never enters the tables.
    EXPECT_EQ(tables.liveryOf("HB-XXX"), nullptr) << "a repeated title is skipped";
    EXPECT_EQ(tables.liveryOf("HB-CCC"), nullptr) << "titles not installed change nothing";
    EXPECT_TRUE(tables.ownsUniqueLivery("HB-AAA"));
    EXPECT_TRUE(tables.ownsUniqueLivery("HB-EEE"));
    EXPECT_FALSE(tables.ownsUniqueLivery("HB-X1"));
    EXPECT_TRUE(tables.isSpecialRegistration("HB-X1"));
    EXPECT_TRUE(tables.isSpecialTitle("Livery B"));
    EXPECT_FALSE(tables.isSpecialTitle("Livery A"));

    // Livery D's own registration HB-AAA collides with Livery A's, which gives the single inline
    // line.
    EXPECT_THAT(tables.inlineLines(), ElementsAre("HB-AAA 'Livery D' => already in use by 'Livery A'"));
    EXPECT_THAT(test::readFile(paths.inlineRegcodes()), HasSubstr("already in use by 'Livery A'"));
    // HB-AAA moves twice: from Livery A (its own registration) to Livery B by the AIG file, then
    // to Livery C by the user file. Each move is reported in order.
    EXPECT_EQ(test::readFile(paths.offlineRegcodes()),
              "   regcode HB-AAA for 'Livery B', instead of the same for 'Livery A'\n"
              "   regcode HB-AAA for 'Livery C', instead of the same for 'Livery B'\n");
    // The decrypted AIG text is deleted after reading.
    EXPECT_FALSE(fs::exists(paths.aigPlain())) << "the plain AIG file is removed again";
    EXPECT_TRUE(log.contains("Duplicate title 'Livery B' (same as previous)"));
    EXPECT_TRUE(log.contains("    3 special liveries"));
    EXPECT_TRUE(log.contains("    2 unique liveries"));
}

TEST_F(RegcodeSources, DontUseTitlesFromBothSources) {
    // An AIG element with an empty r and a user line with nothing after ';' both yield don't-use
    // titles. "short" has no ';' and adds nothing.
    writeAig(R"(<l t="Broken AIG livery" r=""/><l t="Fine" r="HB-AAA"/>)");
    test::writeFile(paths.myRegcodes() / "a.txt", "My broken livery;\nshort\n");
    auto titles = loadDontUseTitles(paths);
    EXPECT_THAT(titles, testing::UnorderedElementsAre("Broken AIG livery", "My broken livery"));
    EXPECT_TRUE(log.contains("    1 don't use title read"));
}

// No AIG file is written, and the user file is still applied. Nothing replaced an earlier
// assignment, so no offline report is created.
TEST_F(RegcodeSources, AMissingAigFileStillAppliesTheUserFiles) {
    std::vector<Livery> liveries{livery("Livery A")};
    std::unordered_set<std::string_view> installed{"Livery A"};
    test::writeFile(paths.myRegcodes() / "a.txt", "Livery A;HB-AAA\n");
    RegcodeTables tables;
    loadRegcodes(tables, liveries, installed, paths);
    ASSERT_NE(tables.liveryOf("HB-AAA"), nullptr);
    EXPECT_FALSE(fs::exists(paths.offlineRegcodes()));
}

}  // namespace
}  // namespace lks
