/*
 * Tests build a dbase.xml from named sections, load it into a ReferenceDatabase and check the code
 * tables, categories, wingspans, registrations and publisher lookups it fills. Each fixture test
 * writes the XML into a temporary directory and loads it with loadPlain into a Loaded bundle. In
 * that bundle the database fills two CodeTables that the tests read codes back through. Logged
 * counts and warnings are checked through a captured log. Missing or empty required sections must
 * throw UserErrorException with code 61. Encrypted loads go through the stream encryption helpers,
 * and no decrypted dbase.xml may remain after any outcome.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/user_error.h"
#include "liveries/reference_db.h"
#include "liveries/stream_decrypt.h"
#include "support/test_support.h"

namespace lks {
namespace {

namespace fs = std::filesystem;
using test::CapturedLog;
using test::TempDir;
using test::writeFile;

// A small but complete dbase.xml; tests replace single sections.
std::map<std::string, std::string> baseSections() {
    // The sample holds deliberate bad entries that the loader must skip or report: an empty type
    // between two commas, a repeated publisher group, a second B744 wingspan, a wingspan for
    // unknown XXXX and one with no type, a second fix for 738, a fix to unknown A20N, a second
    // D-ABCD record and a record with no airline.
    return {
        {"aircrafts", R"(<aircrafts><aircraft types="A320,B738,B744,C172"/><aircraft types="GLF5,EC35,F16,,A388"/></aircrafts>)"},
        {"cargo_types", R"(<cargo_types><cargo_type types="B744"/></cargo_types>)"},
        {"heavy", R"(<heavy><hvy types="B744,A388,B738"/></heavy>)"},
        {"large", R"(<large><lar types="A320,B738"/></large>)"},
        {"buzjet", R"(<buzjet><bzj types="GLF5"/></buzjet>)"},
        {"high_performance", R"(<high_performance><hpf types="F16"/></high_performance>)"},
        {"rotorcraft", R"(<rotorcraft><rot types="EC35"/></rotorcraft>)"},
        {"similar_types", R"(<similar_types><similar types="B738,A320"/></similar_types>)"},
        {"ICAO_airlines", R"(<ICAO_airlines><ICAO codes="DLH,BAW,FDX"/></ICAO_airlines>)"},
        {"cargo_operators", R"(<cargo_operators><ICAO codes="FDX"/></cargo_operators>)"},
        {"publishers", R"(<publishers><pub names="FlyTampa,Fly Tampa"/><pub names="simaddon,ORBX"/><pub names="FlyTampa,Fly Tampa"/></publishers>)"},
        {"wingspans", R"(<wingspans><wingspan type="A320" meters="35.8"/><wingspan type="B744" meters="64.8"/>)"
                      R"(<wingspan type="B744" meters="70"/><wingspan type="XXXX" meters="10"/><wingspan meters="10"/></wingspans>)"},
        {"fixes", R"(<fixes><fx wro="738" cor="B738"/><fx wro="738" cor="A320"/><fx wro="32N" cor="A20N"/></fixes>)"},
        {"simaddonsP3D", R"(<simaddonsP3D><simaddonP3D arpts="LOWI,KPSP"/></simaddonsP3D>)"},
        {"thirdpartiesP3D", R"(<thirdpartiesP3D><thirdpartieP3D pub="FlyTampa" arpts="EHAM,KBOS"/></thirdpartiesP3D>)"},
        {"dbase", R"(<dbase><d r="D-ABCD" a="DLH" m="A320" o="DLH" c="false"/><d r="G-ABCD" a="BAW" m="B744"/>)"
                  R"(<d r="D-ABCD" a="BAW" m="B744"/><d r="N123AB" a="FDX" m="B744" o="FDX" c="true"/><d r="DA-BCD" m="C172"/></dbase>)"},
    };
}

// std::map iterates in key order, so sections appear sorted by name rather than as listed.
// ICAO_airlines comes before aircrafts because uppercase sorts first, so the loader has to find
// sections by name.
std::string dbaseXml(const std::map<std::string, std::string>& sections) {
    std::string xml = "<?xml version=\"1.0\"?>\n<root>\n";
    // A section whose text is empty leaves only a blank line, which is how tests remove a required
    // section.
    for (const auto& [name, text] : sections) xml += text + "\n";
    return xml + "</root>\n";
}

// db fills these two tables, and the tests read codes back through them. Members are built in
// declaration order, so models and airlines must stay declared above db.
struct Loaded {
    CodeTable models{"model"};
    CodeTable airlines{"airline"};
    ReferenceDatabase db{models, airlines};
};

class ReferenceDbTest : public ::testing::Test {
protected:
    // Every call overwrites the same dbase.xml and loads into the same fixture database.
    bool loadXml(const std::string& xml) {
        writeFile(dir_ / "dbase.xml", xml);
        return data_.db.loadPlain(dir_ / "dbase.xml");
    }
    // Declared first, so the capture is active before any load logs.
    CapturedLog log_;
    TempDir dir_;
    Loaded data_;
};

TEST_F(ReferenceDbTest, LoadsEverySectionAndLogsTheCounts) {
    ASSERT_TRUE(loadXml(dbaseXml(baseSections())));
    const auto& db = data_.db;
    // Eight distinct non-empty types come from the two aircraft elements: A320, B738, B744, C172,
    // GLF5, EC35, F16 and A388. The empty entry from ",," is not counted.
    EXPECT_EQ(db.modelCodeSet().size(), 8u);
    EXPECT_TRUE(db.isKnownModel("A388"));
    // Model lookup is case-sensitive.
    EXPECT_FALSE(db.isKnownModel("a388"));
    // Index 0 is the empty code, then the model codes in ascending order.
    EXPECT_EQ(data_.models.text(0), "");
    // Codes are sorted ascending, so A320 and A388 take indexes 1 and 2, ahead of the B codes.
    EXPECT_EQ(data_.models.text(1), "A320");
    EXPECT_EQ(data_.models.text(2), "A388");
    EXPECT_TRUE(db.isCargoType(data_.models.find("B744")));
    EXPECT_TRUE(db.isKnownAirline("BAW"));
    EXPECT_TRUE(db.isCargoOperator(data_.airlines.find("FDX")));
    EXPECT_FALSE(db.isCargoOperator(data_.airlines.find("DLH")));
    ASSERT_EQ(db.similarGroups().size(), 1u);
    // The group was written B738,A320 and comes back sorted.
    EXPECT_EQ(db.similarGroups()[0], (std::vector<std::string>{"A320", "B738"}));
    ASSERT_EQ(db.publisherGroups().size(), 2u);  // the duplicate string is dropped
    EXPECT_TRUE(db.isSimAddonAirport("LOWI"));
    ASSERT_EQ(db.thirdPartyAirports().size(), 1u);
    EXPECT_EQ(db.thirdPartyAirports()[0].airports, (std::vector<std::string>{"EHAM", "KBOS"}));
    // Of the two fixes for 738, the first (to B738) is kept. B738 is itself a valid code, not a
    // wrong one, so it has no fix.
    EXPECT_EQ(db.fixedModel("738"), std::optional<std::string_view>("B738"));
    EXPECT_FALSE(db.fixedModel("B738").has_value());

    // "1 fixes" is what remains of three entries: the second 738 is rejected as a duplicate and
    // 32N because A20N is unknown. The double space in the second wingspan message comes from the
    // element with no type attribute.
    for (const char* line : {"    8 ICAO model codes", "    3 ICAO airline codes", "    1 cargo operators",
                             "    2 publishers", "    1 fixes", "    4 dbase records read",
                             "==> wingspan model XXXX is not valid, skipped", "==> wingspan model  is not valid, skipped",
                             "==> wrong part of fix: '738', already exists, skipped",
                             "==> wrong fix 32N -> A20N, the latter is not valid"})
        EXPECT_TRUE(log_.contains(line)) << line << "\n" << log_.text();
}

TEST_F(ReferenceDbTest, CategoriesFollowTheFixedTestOrder) {
    ASSERT_TRUE(loadXml(dbaseXml(baseSections())));
    // C172 is in no class list and ZZZ9 is unknown; both fall back to Light.
    const std::pair<const char*, AircraftCategory> cases[] = {
        {"B738", AircraftCategory::Large},  // listed as heavy and large: Large is tested first
        {"B744", AircraftCategory::Heavy},    {"GLF5", AircraftCategory::Buzjets},
        {"F16", AircraftCategory::HighPerf},  {"EC35", AircraftCategory::Rotorcraft},
        {"C172", AircraftCategory::Light},    {"ZZZ9", AircraftCategory::Light},
    };
    for (const auto& [code, category] : cases) {
        EXPECT_EQ(data_.db.category(code), category) << code;
        // Both overloads are checked, by text and by interned index. Interning ZZZ9 here adds a
        // code after the load, and it still gets Light.
        EXPECT_EQ(data_.db.category(data_.models.intern(code)), category) << code;
    }
}

TEST_F(ReferenceDbTest, HalfWingspansInNauticalMilesFirstEntryWins) {
    ASSERT_TRUE(loadXml(dbaseXml(baseSections())));
    const auto& db = data_.db;
    // A half span in nautical miles is metres / 2 / 1852. For B744 the first entry, 64.8, wins
    // over 70, giving 64.8 / 2 / 1852 ≈ 0.0174946.
    EXPECT_DOUBLE_EQ(db.halfWingspan(data_.models.find("B744")), 64.8 / 2 / 1852);
    EXPECT_NEAR(db.halfWingspan(data_.models.find("B744")), 0.0174946, 1e-7);
    EXPECT_DOUBLE_EQ(db.halfWingspan(data_.models.find("A320")), 35.8 / 2 / 1852);
    // C172 has no wingspan entry, so its half span is 0.
    EXPECT_DOUBLE_EQ(db.halfWingspan(data_.models.find("C172")), 0.0);
    // The largest span counts every valid entry seen, also a duplicate that was not stored.
    EXPECT_DOUBLE_EQ(db.largestHalfWingspan(), 70.0 / 2 / 1852);
    // Codes interned later (far beyond the 2,700 slots of old) have no span, never a huge one.
    for (int i = 0; i < 3000; ++i) data_.models.intern("X" + std::to_string(i));
    EXPECT_DOUBLE_EQ(db.halfWingspan(data_.models.intern("X2999")), 0.0);
    // An index well beyond every interned code also yields 0.
    EXPECT_DOUBLE_EQ(db.halfWingspan(65535), 0.0);
}

TEST_F(ReferenceDbTest, RegistrationsSortedFirstOfEqualKeptAndFoundBySpelling) {
    ASSERT_TRUE(loadXml(dbaseXml(baseSections())));
    const auto& regs = data_.db.registrations();
    // Five records are read and the second D-ABCD is dropped, leaving 4.
    ASSERT_EQ(regs.size(), 4u);
    EXPECT_EQ(regs.records()[0].registration, "D-ABCD");
    // The records are sorted, and "D-ABCD" sorts before "DA-BCD" because '-' is below 'A'. The
    // kept D-ABCD is the DLH one, not the later BAW one.
    EXPECT_EQ(data_.airlines.text(regs.records()[0].airline), "DLH");  // the first of the two D-ABCD

    const RegRecord* n = data_.db.findRegistration("N123AB");
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->cargo);
    EXPECT_EQ(data_.airlines.text(n->operatorCode), "FDX");
    EXPECT_EQ(data_.models.text(n->model), "B744");
    // DABCD: DA-BCD is tried before D-ABCD.
    ASSERT_NE(data_.db.findRegistration("DABCD"), nullptr);
    // The spellings from registrationCandidates are tried in order, and DA-BCD exists, so D-ABCD
    // is never reached.
    EXPECT_EQ(data_.db.findRegistration("DABCD")->registration, "DA-BCD");
    // GA-BCD is not in the data, so the second spelling, G-ABCD, is found.
    EXPECT_EQ(data_.db.findRegistration("GABCD")->registration, "G-ABCD");
    EXPECT_EQ(data_.db.findRegistration("g-abcd"), nullptr);
}

TEST(RegistrationCandidates, SpellingsInOrder) {
    using V = std::vector<std::string>;
    // For these five letters a dash is tried after two letters, then after one, then the text as
    // written. The other inputs give just themselves.
    EXPECT_EQ(registrationCandidates("DABCD"), (V{"DA-BCD", "D-ABCD", "DABCD"}));
    EXPECT_EQ(registrationCandidates("N12345"), (V{"N12345"}));
    EXPECT_EQ(registrationCandidates("G-ABCD"), (V{"G-ABCD"}));
    EXPECT_EQ(registrationCandidates("ABCD"), (V{"ABCD"}));
}

TEST_F(ReferenceDbTest, PublisherOfAPathIgnoresCase) {
    ASSERT_TRUE(loadXml(dbaseXml(baseSections())));
    // "fly tampa" matches the group's "Fly Tampa" regardless of case, and the group's first name,
    // FlyTampa, is returned. Likewise "Orbx" maps to simaddon, and a path with no known name gives
    // "".
    EXPECT_EQ(data_.db.publisherOf("/sim/Addons/fly tampa/Amsterdam/scenery/ap.bgl"), "FlyTampa");
    EXPECT_EQ(data_.db.publisherOf("Orbx/LOWI/scenery/x.bgl"), "simaddon");
    EXPECT_EQ(data_.db.publisherOf("/sim/Scenery/0101/scenery/apx.bgl"), "");
}

TEST_F(ReferenceDbTest, RequiredSectionsFailWithCode61) {
    struct Case {
        const char* section;
        const char* replacement;
        const char* message;
    };
    // Entries that are all empty (types=",,") and a misspelt attribute (code instead of codes) are
    // both reported as an empty attribute.
    const Case cases[] = {
        {"aircrafts", "", "Missing section: aircrafts"},
        {"aircrafts", R"(<aircrafts><aircraft types=""/><aircraft types=",,"/></aircrafts>)",
         "In XML file section [aircrafts], element [aircraft], attribute [types] is empty."},
        {"cargo_types", "<cargo_types/>", "In XML file section [cargo_types], element [cargo_type], attribute [types] is empty."},
        {"rotorcraft", "", "Missing section: rotorcraft"},
        {"ICAO_airlines", R"(<ICAO_airlines><ICAO code="DLH"/></ICAO_airlines>)",
         "In XML file section [ICAO_airlines], element [ICAO], attribute [codes] is empty."},
        {"cargo_operators", "", "Missing section: cargo_operators"},
        {"simaddonsP3D", "", "Missing section: simaddonsP3D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto sections = baseSections();
        sections[c.section] = c.replacement;
        // Each case loads into its own Loaded, so tables filled by an earlier case cannot hide a
        // failure.
        Loaded fresh;
        writeFile(dir_ / "case.xml", dbaseXml(sections));
        try {
            fresh.db.loadPlain(dir_ / "case.xml");
            // Reached only when loadPlain returns instead of throwing.
            ADD_FAILURE() << "no exception";
        } catch (const UserErrorException& e) {
            EXPECT_EQ(e.code(), 61);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    Loaded fresh;
    // The root element must be named root; a file rooted at dbase is rejected before any section
    // is read.
    writeFile(dir_ / "noroot.xml", "<dbase><aircrafts/></dbase>");
    try {
        fresh.db.loadPlain(dir_ / "noroot.xml");
        ADD_FAILURE() << "no exception";
    } catch (const UserErrorException& e) {
        EXPECT_EQ(e.code(), 61);
        EXPECT_STREQ(e.what(), "XML root missing: root");
    }
}

// Six sections are optional; without them the load succeeds with no registrations and logs a count
// of 0.
TEST_F(ReferenceDbTest, OptionalSectionsMayBeAbsent) {
    auto sections = baseSections();
    for (const char* optional : {"similar_types", "publishers", "wingspans", "fixes", "thirdpartiesP3D", "dbase"})
        sections.erase(optional);
    ASSERT_TRUE(loadXml(dbaseXml(sections)));
    EXPECT_EQ(data_.db.registrations().size(), 0u);
    EXPECT_TRUE(log_.contains("    0 dbase records read"));
}

// load decrypts dbase.enc to dbase.xml beside it (the parse-failure log names that path). Each
// outcome checks that this plain file is gone afterwards.
TEST_F(ReferenceDbTest, EncryptedFileFailuresLeaveNoPlainFile) {
    const fs::path enc = dir_ / "dbase.enc";
    const fs::path plain = dir_ / "dbase.xml";
    // Missing file.
    try {
        // A missing input is a runtime_error naming the file.
        data_.db.load(enc);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), enc.string() + " not available");
    }
    // Corrupted stream.
    std::string bad = streamEncrypt(dbaseXml(baseSections()));
    // One flipped bit in the first chunk makes decryption fail; load throws and the decrypt
    // exception is logged.
    bad[kStreamHeaderBytes + 5] ^= 0x20;
    writeFile(enc, bad);
    try {
        data_.db.load(enc);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), enc.string() + " stream decrypt failed");
    }
    EXPECT_FALSE(fs::exists(plain));
    EXPECT_TRUE(log_.contains("gf_streamDecrypt exception: Decryption failed"));
    // XML that does not parse.
    writeFile(enc, streamEncrypt("<root><aircrafts>"));
    // Unparsable XML makes load return false rather than throw.
    EXPECT_FALSE(data_.db.load(enc));
    EXPECT_FALSE(fs::exists(plain));
    EXPECT_TRUE(log_.contains("==> '" + plain.string() + "' not read because of"));
    // Missing required section.
    auto sections = baseSections();
    sections.erase("heavy");
    writeFile(enc, streamEncrypt(dbaseXml(sections)));
    // A missing required section throws just as it does with loadPlain.
    EXPECT_THROW(data_.db.load(enc), UserErrorException);
    EXPECT_FALSE(fs::exists(plain));
    // And a good one.
    writeFile(enc, streamEncrypt(dbaseXml(baseSections())));
    EXPECT_TRUE(data_.db.load(enc));
    EXPECT_FALSE(fs::exists(plain));
    // The encrypted input is kept after a successful load.
    EXPECT_TRUE(fs::exists(enc));
}

TEST(ShippedReferenceDatabase, LoadsWithTheProgramKey) {
    const fs::path shipped = test::sourceDir() / "data" / "input" / "dbase.enc";
    // The shipped file is copied into a temp directory, so the plain file that load writes beside
    // it stays out of the source tree.
    if (!fs::exists(shipped)) GTEST_SKIP() << "no shipped dbase.enc in " << shipped.string();
    CapturedLog log;
    TempDir dir;
    fs::copy_file(shipped, dir / "dbase.enc");
    Loaded data;
    ASSERT_TRUE(data.db.load(dir / "dbase.enc"));
    EXPECT_GT(data.db.modelCodeSet().size(), 2500u);
    EXPECT_GT(data.db.airlineCodeSet().size(), 5000u);
    EXPECT_GT(data.db.registrations().size(), 10000u);
    EXPECT_EQ(data.db.category("A388"), AircraftCategory::Heavy);
    EXPECT_EQ(data.db.category("A320"), AircraftCategory::Large);
    EXPECT_EQ(data.db.category("C25A"), AircraftCategory::Buzjets);
    EXPECT_EQ(data.db.category("EC35"), AircraftCategory::Rotorcraft);
    EXPECT_EQ(data.db.category("F16"), AircraftCategory::HighPerf);
    EXPECT_EQ(data.db.category("C172"), AircraftCategory::Light);
    // Converts the half span back to metres: × 2 × 1852.
    EXPECT_NEAR(data.db.halfWingspan(data.models.find("B738")) * 2 * 1852, 35.79, 0.05);
    EXPECT_TRUE(data.db.isCargoOperator(data.airlines.find("FDX")));
    EXPECT_FALSE(data.db.isCargoOperator(data.airlines.find("DLH")));
}

}  // namespace
}  // namespace lks
