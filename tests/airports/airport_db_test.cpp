/*
 * Tests the airport database through its encrypted file, with CapturedLog holding the log lines
 * and TempDir holding the files. The fixture encrypts XML with streamEncrypt and reads it as the
 * program does. Tests cover parsing, sorting and upper-casing, rejected records, error code 88
 * with no plain XML left behind, the closest-airport search with its neighbour and stand-finder
 * rules, logging only when the answer changes, great-circle distances, and the shipped data file,
 * which is skipped when absent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "airports/airport_db.h"
#include "airports/great_circle.h"
#include "core/user_error.h"
#include "liveries/stream_decrypt.h"
#include "support/test_support.h"

namespace lks {
namespace {

namespace fs = std::filesystem;
using test::CapturedLog;
using test::TempDir;
using test::writeFile;

// Wraps airport elements in the root and airports elements the reader requires.
std::string airportsXml(const std::string& aps) {
    return "<?xml version=\"1.0\"?>\n<root><airports>\n" + aps + "</airports></root>\n";
}

// Latitude offset (degrees) of a point d nautical miles north.
double north(double nm) { return nm / 60.0; }

class AirportDbTest : public ::testing::Test {
protected:
    // Writes the XML encrypted and reads it as the program does.
    bool read(const std::string& xml) {
        // The file is named as the program expects it.
        writeFile(dir_ / "airports.enc", streamEncrypt(xml));
        return db_.read(dir_ / "airports.enc");
    }
    // Returns 0 when read did not throw; otherwise it returns the exception's code and stores its
    // text.
    int readError(const std::string& xml, std::string& text) {
        try {
            read(xml);
        } catch (const UserErrorException& e) {
            text = e.what();
            return e.code();
        }
        return 0;
    }
    CapturedLog log_;
    TempDir dir_;
    AirportDatabase db_;
};

// Of six records, three are kept. EGLL lacks lo, EGKK lacks a, and LFPG has the IATA code "CG",
// which fails the length check. EDDM is kept without s and so with standCount 0. Lower-case
// eddf/fra are stored upper-case, the list is sorted EDDF, EDDM, LSZH, and lookups ignore case.
TEST_F(AirportDbTest, ReadsSortsAndUpperCasesCodes) {
    ASSERT_TRUE(read(airportsXml(R"(<ap c="LSZH" i="ZRH" la="47.458" lo="8.548" a="1417" s="275"/>
<ap c="eddf" i="fra" la="50.033" lo="8.570" a="364" s="200"/>
<ap c="EDDM" la="48.353" lo="11.786" a="1487"/>
<ap c="EGLL" la="51.47"/>
<ap c="EGKK" la="51.15" lo="-0.19"/>
<ap c="LFPG" i="CG" la="49.0" lo="2.5" a="392" s="554"/>
)")));
    ASSERT_EQ(db_.size(), 3u);
    EXPECT_EQ(db_.airports()[0].icao.view(), "EDDF");
    EXPECT_EQ(db_.airports()[0].iata.view(), "FRA");
    EXPECT_EQ(db_.airports()[1].icao.view(), "EDDM");
    EXPECT_TRUE(db_.airports()[1].iata.empty());
    EXPECT_EQ(db_.airports()[1].standCount, 0);
    EXPECT_EQ(db_.airports()[2].icao.view(), "LSZH");
    EXPECT_FLOAT_EQ(db_.airports()[2].elevation, 1417.0f);
    EXPECT_TRUE(db_.isKnownAirport("EDDF"));
    EXPECT_TRUE(db_.isKnownAirport("eddf"));
    EXPECT_FALSE(db_.isKnownAirport("EGLL"));
    EXPECT_FALSE(db_.isKnownAirport("ED"));
    ASSERT_NE(db_.find("LSZH"), nullptr);
    EXPECT_EQ(db_.find("LSZH")->standCount, 275);
    EXPECT_EQ(db_.find("LFPG"), nullptr);
    // Decryption leaves no plain XML beside the encrypted file.
    EXPECT_FALSE(fs::exists(dir_ / "airports.xml"));
    for (const char* line : {"==> Missing stands for airport 'EDDM'", "==> Missing latLons for airport 'EGLL'",
                             "==> Missing alt for airport 'EGKK'",
                             "Error storing airport 'LFPG' 'CG': FixedCode: invalid string (length/charset)",
                             "    3 airports read"})
        EXPECT_TRUE(log_.contains(line)) << line << "\n" << log_.text();
    // A second read only reports.
    EXPECT_TRUE(db_.read(dir_ / "nothing-here.enc"));
}

// A broken file ends the whole read with code 88, while a bad IATA code in the test above only
// skips its airport.
TEST_F(AirportDbTest, BadFilesGiveCode88AndLeaveNoPlainFile) {
    struct Case {
        const char* name;
        std::string content;  // encrypted as given; empty: no file
        bool corrupt;
        std::string expected;  // start of the message
    };
    const fs::path enc = dir_ / "airports.enc";
    const fs::path plain = dir_ / "airports.xml";
    const Case cases[] = {
        {"invalid ICAO code", airportsXml(R"(<ap c="EDDF" la="1" lo="1" a="1" s="1"/><ap c="EDD" la="1" lo="1" a="1"/>)"),
         false, "FixedCode: invalid string (length/charset)"},
        {"missing airports", "<root><aps/></root>", false, "Missing <airports> root in: " + plain.string()},
        {"not XML", "<root><airports>", false, plain.string() + " not loaded: "},
        {"corrupted", airportsXml(""), true, enc.string() + " stream decrypt failed"},
        {"missing file", "", false, enc.string() + " not available"},
    };
    // A fresh database for each case, so nothing carries over from the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AirportDatabase db;
        fs::remove(enc);
        if (!c.content.empty()) {
            std::string bytes = streamEncrypt(c.content);
            // Flipping one bit of the last byte makes decryption fail.
            if (c.corrupt) bytes.back() ^= 0x01;
            writeFile(enc, bytes);
        }
        try {
            db.read(enc);
            ADD_FAILURE() << "no exception";
        } catch (const UserErrorException& e) {
            EXPECT_EQ(e.code(), 88);
            // rfind at position 0 tests that the message starts with the expected text.
            EXPECT_EQ(std::string(e.what()).rfind(c.expected, 0), 0u) << e.what();
        }
        // Whatever the failure, no plain file is left and the database stays unloaded and empty.
        EXPECT_FALSE(fs::exists(plain));
        EXPECT_FALSE(db.loaded());
        EXPECT_EQ(db.size(), 0u);
    }
    // The missing-file reason also goes to the log with the reader's prefix.
    EXPECT_TRUE(log_.contains("==> gf_readAirports exception : " + enc.string() + " not available"));
}

// Two airports north of the origin at 3.0 and 1.0 NM (or the other order) and one at 8 NM.
std::string threeAirports(bool farFirst) {
    // All three airports lie on longitude 0 north of the origin. The code of the 1-NM airport
    // decides its place in sort order: BBB1 sorts after AAA3, and AAA0 sorts before it.
    std::string a3 = "<ap c=\"AAA3\" la=\"" + std::to_string(north(3.0)) + "\" lo=\"0\" a=\"0\" s=\"5\"/>\n";
    std::string a1 = "<ap c=\"" + std::string(farFirst ? "BBB1" : "AAA0") + "\" la=\"" + std::to_string(north(1.0)) +
                     "\" lo=\"0\" a=\"0\" s=\"5\"/>\n";
    std::string a8 = "<ap c=\"CCC8\" la=\"" + std::to_string(north(8.0)) + "\" lo=\"0\" a=\"0\" s=\"5\"/>\n";
    return airportsXml(a3 + a1 + a8);
}

// The search visits airports in code order, so an earlier but farther airport becomes the
// neighbour of the best one.
TEST_F(AirportDbTest, ClosestAirportAndItsNeighbour) {
    // Sorted by code, AAA3 (3 NM) is visited before BBB1 (1 NM): BBB1 is best with AAA3 as neighbour.
    ASSERT_TRUE(read(threeAirports(true)));
    const AirportRecord* best = db_.findClosestAirport(0.0, 0.0);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->icao.view(), "BBB1");
    EXPECT_TRUE(log_.contains("Airport BBB1 is closest, neighbour is AAA3"));
    EXPECT_EQ(db_.findClosestAirport(north(20.0), 0.0), nullptr);  // nothing within 5 NM

    // Without stand data the best stays; with a neighbour stand closer, the neighbour wins.
    int asked = 0;
    // Distances come back in nautical miles: 150.0 / 1852.0 is logged as 150 meters. A12 at 150 m
    // beats B1 at 400 m, so the neighbour wins.
    db_.setNearestStandFinder([&](const AirportRecord& airport, double, double) -> std::optional<NearestStand> {
        ++asked;
        if (airport.icao.view() == "AAA3") return NearestStand{"A12", 150.0 / 1852.0};
        return NearestStand{"B1", 400.0 / 1852.0};
    });
    EXPECT_EQ(db_.findClosestAirport(0.0, 0.0)->icao.view(), "AAA3");
    // The finder is asked once for the best airport and once for its neighbour.
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(log_.contains(
        "Airport BBB1 is closest, but stand A12 at neighbouring airport AAA3 is closer at 150 meters ..."))
        << log_.text();
    // When the best airport has no stands, nothing is compared and it stays best, even with the
    // neighbour's stand at 0.01.
    db_.setNearestStandFinder([](const AirportRecord& airport, double, double) -> std::optional<NearestStand> {
        if (airport.icao.view() == "AAA3") return NearestStand{"A12", 0.01};
        return std::nullopt;  // the best has no stands: nothing to compare
    });
    EXPECT_EQ(db_.findClosestAirport(0.0, 0.0)->icao.view(), "BBB1");
}

// The search restarts one character after each hit, so overlapping matches are counted too.
size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Five identical searches log each line once; after a search that finds nothing, the same answer
// counts as new and is logged again.
TEST_F(AirportDbTest, TheNeighbourLinesAreLoggedWhenTheAnswerChanges) {
    ASSERT_TRUE(read(threeAirports(true)));
    db_.setNearestStandFinder([&](const AirportRecord& airport, double, double) -> std::optional<NearestStand> {
        if (airport.icao.view() == "AAA3") return NearestStand{"A12", 150.0 / 1852.0};
        return NearestStand{"B1", 400.0 / 1852.0};
    });
    const std::string closest = "Airport BBB1 is closest, neighbour is AAA3";
    const std::string standCloser = "Airport BBB1 is closest, but stand A12";
    // The search runs every few seconds while the user stands still.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(db_.findClosestAirport(0.0, 0.0)->icao.view(), "AAA3");
    EXPECT_EQ(occurrences(log_.text(), closest), 1u);
    EXPECT_EQ(occurrences(log_.text(), standCloser), 1u);
    // Away from both and back again: a new answer, logged once more.
    EXPECT_EQ(db_.findClosestAirport(north(20.0), 0.0), nullptr);
    EXPECT_EQ(db_.findClosestAirport(0.0, 0.0)->icao.view(), "AAA3");
    EXPECT_EQ(occurrences(log_.text(), closest), 2u);
    EXPECT_EQ(occurrences(log_.text(), standCloser), 2u);
}

// The closest airport comes first in sort order, so no neighbour is recorded and the finder is
// never called.
TEST_F(AirportDbTest, NoNeighbourWhenTheClosestComesFirst) {
    // AAA0 (1 NM) is visited before AAA3 (3 NM): no neighbour, no stand question.
    ASSERT_TRUE(read(threeAirports(false)));
    bool asked = false;
    db_.setNearestStandFinder([&](const AirportRecord&, double, double) -> std::optional<NearestStand> {
        asked = true;
        return NearestStand{"X", 0.0};
    });
    EXPECT_EQ(db_.findClosestAirport(0.0, 0.0)->icao.view(), "AAA0");
    EXPECT_FALSE(asked);
    EXPECT_FALSE(log_.contains("neighbour is"));
}

// One degree of latitude along a meridian is 60 NM, and two equal points give exactly 0.
TEST(GreatCircle, KnownDistances) {
    EXPECT_NEAR(greatCircleNm(0, 0, 1, 0), 60.0, 1e-9);  // one minute of arc per mile
    EXPECT_NEAR(greatCircleNm(47.458, 8.548, 50.033, 8.570), 154.5, 0.5);  // LSZH - EDDF
    EXPECT_DOUBLE_EQ(greatCircleNm(10, 20, 10, 20), 0.0);
}

// Runs only when the shipped data file is present, and reads a copy of it in a temporary folder.
TEST(ShippedAirports, ReadWithTheProgramKey) {
    const fs::path shipped = test::sourceDir() / "data" / "input" / "airports.enc";
    if (!fs::exists(shipped)) GTEST_SKIP() << "no shipped airports.enc in " << shipped.string();
    CapturedLog log;
    TempDir dir;
    fs::copy_file(shipped, dir / "airports.enc");
    AirportDatabase db;
    ASSERT_TRUE(db.read(dir / "airports.enc"));
    // A lower bound on the count, so new airports in the data do not break the test.
    EXPECT_GT(db.size(), 15000u);
    ASSERT_NE(db.find("LSZH"), nullptr);
    EXPECT_EQ(db.find("LSZH")->iata.view(), "ZRH");
    // No stand counts are shipped: the only source was share-alike data.
    EXPECT_EQ(db.find("LSZH")->standCount, 0);
    // A point just east of the recorded LSZH coordinates must still find LSZH.
    const AirportRecord* closest = db.findClosestAirport(47.4582, 8.5555);
    ASSERT_NE(closest, nullptr);
    EXPECT_EQ(closest->icao.view(), "LSZH");
    EXPECT_FALSE(fs::exists(dir / "airports.xml"));
}

}  // namespace
}  // namespace lks
