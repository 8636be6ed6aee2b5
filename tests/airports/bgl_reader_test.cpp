/*
 * Checks the BGL reader against fixtures and inline descriptions built into bytes. It covers the
 * airports and stands found, the beginnings of log lines, stand fields, size guards, packed
 * identifiers, the header check and reads of every truncated prefix. The parameterized suite
 * compares a one-line summary and the log for each fixture. Other tests edit the built bytes
 * directly to make cases the description text does not express.
 */
#include "airports/bgl_reader.h"

#include <cmath>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <numbers>

#include "airports/bgl_fixture.h"

namespace lks {
namespace {

// The form is "ICAO feet name:", then a space and the stand names joined by commas, with airports
// separated by "|". An empty name gives "EHAM -11 :", and an airport without stands ends at the
// colon.
std::string summary(const std::vector<BglAirport>& airports) {
    std::string out;
    for (const auto& a : airports) {
        if (!out.empty()) out += "|";
        out += fmt::format("{} {} {}:", a.icao, a.altitudeFt, a.name);
        for (std::size_t i = 0; i < a.stands.size(); ++i) out += (i ? "," : " ") + a.stands[i].name;
    }
    return out;
}

struct FixtureCase {
    const char* fixture;
    const char* airports;  // "ICAO feet name: stand,stand|..."
    std::vector<std::string> lines;  // the log, each line's beginning
};

class BglFixtures : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(BglFixtures, AirportsStandsAndLogLines) {
    const FixtureCase& c = GetParam();
    BglLogLines log;
    const auto airports = readBglAirports(test::bglFixture(c.fixture), "file.bgl", log);
    EXPECT_EQ(summary(airports), c.airports);
    ASSERT_EQ(log.lines.size(), c.lines.size()) << fmt::format("{}", fmt::join(log.lines, "\n"));
    // Each log line only has to start with the expected text, so offsets and any detail after it
    // may differ.
    for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(log.lines[i].rfind(c.lines[i], 0), 0u) << log.lines[i];
}

// The last argument names each generated test after its fixture.
INSTANTIATE_TEST_SUITE_P(
    Cases, BglFixtures,
    ::testing::Values(
        FixtureCase{"all_types", "LSZH 1416 Zurich: g2,g3,g4,g5,g6,g7,g8,g9,g10,g11,g12,g15,g16", {}},
        FixtureCase{"two_airports", "LSZH 1416 Zurich: A1,A2|LSGG 1411 Geneva: B1,B2", {}},
        FixtureCase{"suffixes_airlines", "EHAM -11 : D5,D5a,D5b,D7", {}},
        FixtureCase{"helipad",
                    "EGLC 19 : p1,helipad1,helipad2",
                    {"double helipad 51.506000,0.051000 (skipped) ",
                     "lat/lon helipad incorrect (skipped): 0.000000,0.000000"}},
        FixtureCase{"record_too_long", "", {"Error: record at o2 = 92 claims 100000 bytes, 100 left in file.bgl"}},
        FixtureCase{"parking_count_65535", "LOWI 1906 : g1,g2,g3", {"Error: parking entry 4 of 65535 at "}},
        FixtureCase{"records_past_end", "", {"Error: records at 4000000000 lie past the end of file.bgl"}},
        FixtureCase{"subsections_past_end", "", {"Error: section 0 subsections at 4294967290 exceed file.bgl"}},
        FixtureCase{"eleventh_repeat",
                    "LSZH 1416 : g5,g5a,g5b,g5c,g5d,g5e,g5f,g5g,g5h,g5i,g5j",
                    {"   Warning: more than 10 duplicate IDs g5 in LSZH"}},
        FixtureCase{"zero_length", "", {"Error: file.bgl holds 0 bytes, too short for a BGL header"}},
        FixtureCase{"not_bgl", "", {"Error: header size "}},
        FixtureCase{"header_size", "", {"Error: header size 40 is not 56 in file.bgl"}},
        FixtureCase{"filters",
                    "LSZH 0 : g3,g4",
                    {"Skipped position with radius 1.0 m in LSZH", "Skipped position with radius 200.0 m in LSZH",
                     "LatLon 0.000010,0.000010 invalid (skipped)"}},
        FixtureCase{"zero_size_subrecord", "LSZH 1416 Zurich:", {"   Warning: decodeSizeAtBoundary returned 0 at o3 = "}}),
    [](const auto& info) { return std::string(info.param.fixture); });

// Every stand in all_types faces pi/2 radians with a 20 m radius. The cargo and gate flags follow
// each stand's parking type.
TEST(BglReader, StandFieldsFollowTheParkingEntry) {
    BglLogLines log;
    const auto all = readBglAirports(test::bglFixture("all_types"), "f", log);
    ASSERT_EQ(all.size(), 1u);
    std::string cargo, gates;
    for (const auto& s : all[0].stands) {
        if (s.cargo) cargo += s.name + " ";
        if (s.gate) gates += s.name + " ";
        EXPECT_NEAR(s.headingRad, std::numbers::pi / 2, 1e-9);
        EXPECT_FLOAT_EQ(static_cast<float>(s.radiusM), 20.0f);
    }
    EXPECT_EQ(cargo, "g6 ");                     // type 5
    EXPECT_EQ(gates, "g9 g10 g11 g12 g16 ");     // types 8 to 11 and 15
    EXPECT_NEAR(all[0].stands[0].latitude, 47.4501, 1e-6);
    EXPECT_NEAR(all[0].stands[0].longitude, 8.5501, 1e-6);

    const auto eham = readBglAirports(test::bglFixture("suffixes_airlines"), "f", log);
    ASSERT_EQ(eham.at(0).stands.size(), 4u);
    EXPECT_EQ(eham[0].stands[0].airlines, (std::vector<std::string>{"KLM", "DAL"}));
    EXPECT_EQ(eham[0].stands[1].airlines, (std::vector<std::string>{"KLM"}));

    const auto filters = readBglAirports(test::bglFixture("filters"), "f", log);
    // A heading of 0 comes back as 2π radians, not 0.
    EXPECT_DOUBLE_EQ(filters.at(0).stands.at(0).headingRad, 2 * std::numbers::pi);  // heading 0

    const auto pads = readBglAirports(test::bglFixture("helipad"), "f", log);
    // The second stand in the helipad fixture is a helipad with a 15 m radius.
    const BglStand& pad = pads.at(0).stands.at(1);
    EXPECT_TRUE(pad.heli);
    EXPECT_DOUBLE_EQ(pad.radiusM, 15.0);
    EXPECT_EQ(pads[0].helipads, 2);
}

// A record or subrecord size below 6 cannot be stepped over: it counts as 0
// and ends the walk at that level with its warning.
TEST(BglReader, SizesBelowSixCountAsZero) {
    struct Case {
        std::string description;
        std::string firstLine;
        std::size_t stands;
    };
    // Subrecord size 5 ends the walk and loses the stand, while size 8 lets the stand be read. A
    // record_size of 3 ends the walk at record level. A size of 4000000000 moves the offset from
    // 148 to 4000000148, past the buffer, which is an error rather than a warning.
    const std::vector<Case> cases{
        {"airport LSZH\nsubrecord 0x99 5\nstand g 1 8 47.45 8.55", "   Warning: decodeSizeAtBoundary returned 0 at o3 = 148", 0},
        {"airport LSZH\nsubrecord 0x99 8\nstand g 1 8 47.45 8.55", "", 1},
        {"airport LSZH record_size 3\nstand g 1 8 47.45 8.55", "   Warning: decodeSizeAtBoundary returned 0 at o2 = 92", 0},
        {"airport LSZH\nsubrecord 0x99 4000000000\nstand g 1 8 47.45 8.55", "Error: o3=4000000148 exceeded data buffer size (", 0},
    };
    for (const auto& c : cases) {
        BglLogLines log;
        const auto airports = readBglAirports(test::bglFromText(c.description), "f", log);
        std::size_t stands = 0;
        for (const auto& a : airports) stands += a.stands.size();
        EXPECT_EQ(stands, c.stands) << c.description;
        // An empty expected line means the log must stay empty.
        if (c.firstLine.empty()) {
            EXPECT_TRUE(log.lines.empty()) << c.description;
        } else {
            ASSERT_FALSE(log.lines.empty()) << c.description;
            EXPECT_EQ(log.lines[0].rfind(c.firstLine, 0), 0u) << log.lines[0];
        }
    }
}

// Subsections that all point at the same records: each pass is legal on its
// own, together they would walk 9,000 records 20,000 times.
TEST(BglReader, RecordsWalkedAgainAndAgainEndTheFile) {
    std::vector<uint8_t> bytes = test::bglFixture("two_airports");
    // Reads a little-endian 32-bit value at a byte offset; put32 below writes one the same way.
    const auto u32At = [&](std::size_t at) {
        return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    const auto put32 = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // 8,990 small records of another kind after the airports, inside the subsection.
    const uint32_t recordsSize = u32At(76 + 12);
    // Appends 8990 records of 8 bytes each, 71,920 bytes. The size at 76 + 12 grows by the same
    // amount, so they fall inside the subsection.
    for (int i = 0; i < 8990; ++i) bytes.insert(bytes.end(), {0x99, 0, 8, 0, 0, 0, 0, 0});
    put32(76 + 12, recordsSize + 8990 * 8);
    // The 16 bytes at 76 are copied 20,000 times to a new table at the end. The value at 56 + 8 is
    // set to 20000 and the one at 56 + 12 to the table's offset, so every entry names the same
    // records.
    const auto entry = std::vector<uint8_t>(bytes.begin() + 76, bytes.begin() + 92);
    const auto table = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 20000; ++i) bytes.insert(bytes.end(), entry.begin(), entry.end());
    put32(56 + 8, 20000);
    put32(56 + 12, table);

    BglLogLines log;
    const auto airports = readBglAirports(bytes, "f", log);
    // The reader stops early: it returns fewer than two airports per copied entry.
    EXPECT_LT(airports.size(), 20000u * 2);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(), "Error: f walks the same records again and again, aborting.");
}

TEST(BglReader, PackedIdents) {
    EXPECT_EQ(decodePackedIdent(bglgen::packIdent("LSZH")), "LSZH");
    EXPECT_EQ(decodePackedIdent(bglgen::packIdent("K2O9")), "K2O9");
    // Only four-character identifiers decode; shorter and longer ones give an empty string.
    EXPECT_EQ(decodePackedIdent(bglgen::packIdent("LSZ")), "");    // three characters
    EXPECT_EQ(decodePackedIdent(bglgen::packIdent("LSZHX")), "");  // five
    EXPECT_EQ(decodePackedIdent(((12u * 38 + 1) * 38 * 38 + 12u) << 5), "");  // a digit 1 inside
    // Both all-zero and all-ones values decode to an empty string.
    EXPECT_EQ(decodePackedIdent(0), "");
    EXPECT_EQ(decodePackedIdent(0xFFFFFFFF), "");
}

TEST(BglReader, ASecondDifferentNameClearsTheName) {
    BglLogLines log;
    const auto same = readBglAirports(
        test::bglFromText("airport LSZH name Zurich name Zurich\nstand g 1 8 47.45 8.55\n"), "f", log);
    EXPECT_EQ(same.at(0).name, "Zurich");
    // A name that differs from the first clears it, and a third name equal to the first does not
    // restore it.
    const auto other = readBglAirports(
        test::bglFromText("airport LSZH name Zurich name Kloten name Zurich\nstand g 1 8 47.45 8.55\n"), "f", log);
    EXPECT_EQ(other.at(0).name, "");
}

TEST(BglReader, QuickLookAtTheHeader) {
    struct Case {
        std::string description;
        BglHead expected;
    };
    const std::vector<Case> cases{
        {"airport LSZH\nstand g 1 8 47.45 8.55", BglHead::Airports},
        {"other_section_first\nairport LSZH\nstand g 1 8 47.45 8.55", BglHead::Airports},
        {"section_count 0\nairport LSZH", BglHead::Damaged},
        {"section_count 100000\nairport LSZH", BglHead::Damaged},
        {"empty", BglHead::Damaged},
        {"text \"tiny\"", BglHead::Damaged},
    };
    for (const auto& c : cases) EXPECT_EQ(checkBglHead(test::bglFromText(c.description)), c.expected) << c.description;
    // Exactly 56 bytes of header and nothing else: too short to hold any section.
    std::vector<uint8_t> bytes(56, 0);
    bytes[20] = 1;
    EXPECT_EQ(checkBglHead(bytes), BglHead::Damaged);
    // A table of one section of another type only.
    bytes.resize(76, 0);
    bytes[56] = 0x25;
    EXPECT_EQ(checkBglHead(bytes), BglHead::NoAirports);
}

// Every cut of every fixture is read without a crash; under the sanitizer
// build this also proves that no read leaves the buffer.
TEST(BglReader, EveryTruncationIsReadSafely) {
    for (const char* name : {"all_types", "two_airports", "suffixes_airlines", "helipad", "parking_count_65535",
                             "eleventh_repeat", "filters"}) {
        const auto bytes = test::bglFixture(name);
        // n runs from 0 up to the full size, so both the empty copy and the whole file are read.
        for (std::size_t n = 0; n <= bytes.size(); ++n) {
            // A copy of exactly n bytes, so that the sanitizer sees its end.
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            BglLogLines log;
            readBglAirports(cut, name, log);
            // A cut file always says where it ends too early.
            if (n < bytes.size()) {
                EXPECT_FALSE(log.lines.empty()) << name << " cut at " << n;
            }
        }
    }
}

}  // namespace
}  // namespace lks
