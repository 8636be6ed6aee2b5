/*
 * Checks how one comma-separated traffic line is parsed into a TrafficReport, and the rules
 * applied on the way. parse builds a test line with some fields replaced and splits it with
 * splitFields. It then calls parseTrafficLine with a Zurich context and a fresh feed clock,
 * catching any exception as error text. Tables of faulty lines expect exact exception messages,
 * while tables of silent drops expect no error, only acceptance or rejection. Further tables cover
 * the type and category filter, the altitude rule that sets near-ground reports to 0, and a
 * great-circle distance.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "feed/traffic_line.h"
#include "feed_test_lines.h"

namespace lks {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Holds either a report or the error text, or neither for a silent drop. It also holds whatever
// the parser stored in the feed clock.
struct Parsed {
    std::optional<TrafficReport> report;
    std::string error;  // the exception text when the line was faulty
    double feedClock = 0.0;
};

// Reference and airport sit at the same point, 1416 ft high, with a 60 nm range. internModel maps
// A320 to 7 and every other type to 9, so typeIdx shows which type string was interned.
LineContext zurichContext() {
    LineContext c;
    c.referenceLatitude = 47.4647;
    c.referenceLongitude = 8.5492;
    c.rangeNm = 60.0;
    c.hasAirport = true;
    c.airportLatitude = 47.4647;
    c.airportLongitude = 8.5492;
    c.hasAirportElevation = true;
    c.airportElevation = 1416.0;
    c.tick = 500;
    c.internModel = [](std::string_view type) -> ModelIndex { return type == "A320" ? 7 : 9; };
    return c;
}

// The views in fields point into line, which stays alive until parsing is done. Each call starts a
// new clock at 0, so feedClock stays 0 unless the parser stored a timestamp.
Parsed parse(const std::map<int, std::string>& overrides, const LineContext& ctx = zurichContext()) {
    const std::string line = test::trafficLine(overrides);
    std::vector<std::string_view> fields;
    splitFields(line, fields);
    std::atomic<double> clock{0.0};
    Parsed out;
    try {
        out.report = parseTrafficLine(fields, line, ctx, clock);
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    out.feedClock = clock.load();
    return out;
}

// The default line gives hexid 4512345, airborne at 5000 on track 140. Bank and heading come back
// in radians, from a roll of -2.5° and a true heading of 141°. The timestamp 1700000000.5 is also
// what the feed clock holds.
TEST(TrafficLine, ValidLineBecomesAReport) {
    const auto p = parse({});
    ASSERT_TRUE(p.report) << p.error;
    const auto& r = *p.report;
    EXPECT_EQ(r.hexid, 4512345u);
    EXPECT_EQ(r.callsign, "SWR123");
    EXPECT_EQ(r.registration, "HB-JLT");
    EXPECT_EQ(r.typeIdx, 7);
    EXPECT_EQ(r.origin.view(), "LHR");
    EXPECT_EQ(r.destination.view(), "ZRH");
    EXPECT_DOUBLE_EQ(r.altitude, 5000.0);
    EXPECT_TRUE(r.airborne);
    EXPECT_DOUBLE_EQ(r.track, 140.0);
    EXPECT_DOUBLE_EQ(r.verticalRate, -500.0);
    EXPECT_DOUBLE_EQ(r.trueAirspeed, 250.0);
    EXPECT_TRUE(r.hasBank);
    EXPECT_NEAR(r.bank, -2.5 * kPi / 180.0, 1e-12);
    EXPECT_TRUE(r.hasHeading);
    EXPECT_TRUE(r.trueHeadingReported);
    EXPECT_NEAR(r.heading, 141.0 * kPi / 180.0, 1e-12);
    EXPECT_EQ(r.dueTick, 3500u);
    EXPECT_DOUBLE_EQ(r.timestamp, 1700000000.5);
    EXPECT_DOUBLE_EQ(p.feedClock, 1700000000.5);
}

// Four commas give five fields; the leading, middle and trailing empty fields are all kept.
TEST(TrafficLine, SplitKeepsEmptyFieldsAndTheLastOne) {
    std::vector<std::string_view> f;
    splitFields(",a,,b,", f);
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[1], "a");
    EXPECT_EQ(f[2], "");
    EXPECT_EQ(f[4], "");
}

// Every line the parser must reject loudly, with its exact message.
struct FaultyCase {
    const char* name;
    std::map<int, std::string> overrides;
    const char* message;
};

class FaultyLines : public ::testing::TestWithParam<FaultyCase> {};

TEST_P(FaultyLines, ThrowTheirMessage) {
    const auto p = parse(GetParam().overrides);
    EXPECT_FALSE(p.report);
    EXPECT_EQ(p.error, GetParam().message);
}

// The overrides show the field indices: 2 latitude, 3 longitude, 14 timestamp, 1 hexid, 25 true
// heading. 0.00005,0.00005 is refused as invalid and quoted with six decimals. 4294967296 is one
// past the largest 32-bit unsigned value, so the hexid overflows. A true heading of 360.5 is
// quoted as 360.50.
INSTANTIATE_TEST_SUITE_P(
    Parser, FaultyLines,
    ::testing::Values(
        FaultyCase{"NearNullIsland", {{2, "0.00005"}, {3, "0.00005"}}, "invalid lalo: 0.000050,0.000050"},
        FaultyCase{"LatitudeOutOfRange", {{2, "91"}}, "invalid lalo: 91.000000,8.600000"},
        FaultyCase{"LatitudeNotANumber", {{2, "abc"}}, "lat:abc"},
        FaultyCase{"LatitudeNan", {{2, "nan"}}, "lat:nan"},
        FaultyCase{"LongitudeInfinite", {{3, "-inf"}}, "lon:-inf"},
        FaultyCase{"TimestampInfinite", {{14, "inf"}}, "timestamp:inf"},
        FaultyCase{"TimestampNegative", {{14, "-5"}}, "timestamp:-5"},
        FaultyCase{"HexidLetterFirst", {{1, "x12"}}, "hexid incorrectx12"},
        FaultyCase{"HexidOverflow", {{1, "4294967296"}}, "hexid incorrect4294967296"},
        FaultyCase{"TrueHeadingAbove360", {{25, "360.5"}}, "trueheading: 360.50"},
        FaultyCase{"TrueHeadingText", {{25, "north"}}, "trueheading:north"},
        FaultyCase{"GroundSpeedText", {{8, "fast"}}, "gs:fast"},
        FaultyCase{"TrackText", {{7, "east"}}, "track incorrect east"},
        FaultyCase{"VerticalRateText", {{5, "up"}}, "vs:up"},
        FaultyCase{"OriginTooLong", {{12, "EGLL"}}, "FixedCode: invalid string (length/charset)"},
        FaultyCase{"DestinationCharset", {{13, "Z-H"}}, "FixedCode: invalid string (length/charset)"},
        FaultyCase{"RollText", {{23, "left"}}, "roll:left"},
        FaultyCase{"TasText", {{20, "n/a"}}, "TAS incorrectn/a"}),
    [](const auto& info) { return std::string(info.param.name); });

// The altitude message quotes the whole datagram, so it is checked on its own.
TEST(TrafficLine, AltitudeFailureQuotesTheDatagram) {
    // The message is the altitude text followed by the whole line, so the expectation rebuilds the
    // same line.
    const auto p = parse({{4, "high"}});
    EXPECT_EQ(p.error, "altitude high incorrect, from: " + test::trafficLine({{4, "high"}}));
}

// The timestamp is taken before any check, so even a rejected line moves the feed clock.
TEST(TrafficLine, RejectedLineStillAdvancesTheFeedClock) {
    // The line fails on its hexid, yet the clock holds the timestamp 1700000123 from field 14.
    const auto p = parse({{1, "x12"}, {14, "1700000123"}});
    EXPECT_FALSE(p.error.empty());
    EXPECT_DOUBLE_EQ(p.feedClock, 1700000123.0);
}

struct DropCase {
    const char* name;
    std::map<int, std::string> overrides;
    bool accepted;
};

class SilentDrops : public ::testing::TestWithParam<DropCase> {};

TEST_P(SilentDrops, AcceptOrDropWithoutError) {
    const auto p = parse(GetParam().overrides);
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.report.has_value(), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Parser, SilentDrops,
    ::testing::Values(DropCase{"Hexid10000", {{1, "10000"}}, false}, DropCase{"Hexid10001", {{1, "10001"}}, true},
                      DropCase{"Hexid12abIsTwelve", {{1, "12ab"}}, false},
                      DropCase{"OutOfRange", {{2, "49.5"}}, false},
                      DropCase{"RegistrationTooLong", {{11, "ABCDEFGHIJKLM"}}, false},
                      DropCase{"RegistrationTwelve", {{11, "ABCDEFGHIJKL"}}, true},
                      DropCase{"NoCallsignNoRegistration", {{9, "null"}, {11, "null"}}, false},
                      DropCase{"AtSignCallsignKeptByRegistration", {{9, "a@b"}}, true},
                      DropCase{"TestCallsign", {{9, "ERARMTR1"}}, false},
                      DropCase{"AirportCallsign", {{9, "AIRPORT1"}}, false},
                      DropCase{"ZeroCallsign", {{9, "00000000"}}, false},
                      DropCase{"GroundAwayFromAirport", {{2, "47.8"}, {4, "0"}, {8, "10"}}, false},
                      DropCase{"GroundAtAirport", {{2, "47.46"}, {4, "0"}, {8, "10"}}, true},
                      DropCase{"EmptyTrackIsZero", {{7, ""}}, true},
                      DropCase{"NegativeTrueHeadingIgnored", {{25, "-1"}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct FilterCase {
    const char* type;
    const char* category;
    bool accepted;
};

// ABCDE passes with no category but not with A3, so the category can refuse a type that would
// otherwise pass. An empty or "null" type is refused. B738 with B1 and C172 with C2 are refused,
// while A320 and B744 pass.
TEST(AircraftFilter, TypeAndCategoryTable) {
    const FilterCase cases[] = {
        {"A320", "null", true}, {"A320", "", true},   {"GLID", "A1", false}, {"B738", "B1", false},
        {"ABCDE", "A3", false}, {"ABCDE", "null", true}, {"", "A3", false},  {"null", "null", false},
        {"TWR", "A0", false},   {"B744", "A5", true},  {"C172", "C2", false}, {"GND", "A1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(aircraftFilterAccepts(c.type, c.category), c.accepted) << c.type << " / " << c.category;
}

// A refused GLID/A1 line never reaches internModel, so the counter stays at 0.
TEST(TrafficLine, FilteredTypeIsNotInterned) {
    auto ctx = zurichContext();
    int interned = 0;
    ctx.internModel = [&](std::string_view) -> ModelIndex { return static_cast<ModelIndex>(++interned); };
    EXPECT_FALSE(parse({{10, "GLID"}, {28, "A1"}}, ctx).report);
    EXPECT_EQ(interned, 0);
}

struct AltitudeCase {
    const char* name;
    double altitude, groundSpeed;
    bool airborneOnly;
    std::optional<double> expected;
};

// The airport is 1416 high. A report 40 above at 100 is grounded to 0, but stays airborne at 130.
// 80 above at 79, 100 above at 40, anything below the field, negative or NaN, and 20000 at 30 all
// become 0. With airborne-only set, nullopt means refused: 200 above the field is refused, 400
// above is accepted.
TEST(AltitudeRule, Table) {
    const AltitudeCase cases[] = {
        {"40ft above at 100kt is on the ground", 1456, 100, false, 0.0},
        {"40ft above at 130kt stays airborne", 1456, 130, false, 1456.0},
        {"80ft above at 79kt is on the ground", 1496, 79, false, 0.0},
        {"100ft above at 40kt is on the ground", 1516, 40, false, 0.0},
        {"below the airport is on the ground", 1400, 200, false, 0.0},
        {"slow above 14000 is on the ground", 20000, 30, false, 0.0},
        {"negative is on the ground", -50, 0, false, 0.0},
        {"nan is on the ground", std::nan(""), 0, false, 0.0},
        {"airborne only rejects a ground report", 0, 0, true, std::nullopt},
        {"airborne only rejects 200ft above the airport", 1616, 150, true, std::nullopt},
        {"airborne only accepts 400ft above the airport", 1816, 150, true, 1816.0},
    };
    for (const auto& c : cases) {
        AltitudeRuleInput in{c.altitude, c.groundSpeed, true, 1416.0, true, c.airborneOnly};
        EXPECT_EQ(applyAltitudeRule(in), c.expected) << c.name;
    }
}

// Ground reports have altitude 0: at an airport 1416 ft high |0 - 1416| > 300 would let them through.
TEST(AltitudeRule, AirborneOnlyRejectsGroundAtAHighAirport) {
    // Altitude 0 near the airport with airborne-only set is dropped without an error.
    const auto p = parse({{2, "47.46"}, {4, "0"}, {8, "10"}}, [] {
        auto c = zurichContext();
        c.airborneOnly = true;
        return c;
    }());
    EXPECT_FALSE(p.report);
    EXPECT_EQ(p.error, "");
}

// With both airport flags false, -970 at 200 still gives 0, and 100 at 150 stays at 100.
TEST(AltitudeRule, WithoutAirportElevationTheReferenceIs1000Below) {
    AltitudeRuleInput in{-970, 200, false, 0.0, false, false};
    EXPECT_EQ(applyAltitudeRule(in), 0.0);  // not above ground anyway
    in.altitude = 100;
    in.groundSpeed = 150;
    EXPECT_EQ(applyAltitudeRule(in), 100.0);
}

// An infinite altitude is an error here, whereas a NaN passed straight to applyAltitudeRule gives
// 0.
TEST(TrafficLine, InfiniteAltitudeIsAnError) {
    EXPECT_NE(parse({{4, "inf"}}).error.find("altitude inf incorrect"), std::string::npos);
}

// A true heading of 0 comes back as 2π, not 0. With track 0 as well, the track becomes 360.
TEST(TrafficLine, TrueHeadingZeroIsFullCircle) {
    const auto p = parse({{25, "0"}, {7, "0"}});
    ASSERT_TRUE(p.report) << p.error;
    EXPECT_TRUE(p.report->hasHeading);
    EXPECT_DOUBLE_EQ(p.report->heading, 2 * kPi);
    EXPECT_NEAR(p.report->track, 360.0, 1e-9);  // a zero track takes the heading
}

TEST(TrafficLine, TrueHeadingOnlyFromDirectAdsb) {
    // With field 17 set to mlat, the true heading is not used. Even 999, which above 360 would
    // otherwise throw, gives no heading and no error.
    const auto p = parse({{17, "mlat"}, {25, "999"}});
    ASSERT_TRUE(p.report) << p.error;
    EXPECT_FALSE(p.report->hasHeading);
}

// A TAS of -1 is filled in from the altitude: 1500 gives 180, 4000 gives 220, 9000 gives 250,
// 15000 gives 350 and 30000 gives 430.
TEST(TrafficLine, UnknownTasComesFromTheAltitude) {
    const std::pair<const char*, double> cases[] = {{"1500", 180}, {"4000", 220}, {"9000", 250},
                                                    {"15000", 350}, {"30000", 430}};
    for (const auto& [alt, tas] : cases) {
        const auto p = parse({{4, alt}, {20, "-1"}});
        ASSERT_TRUE(p.report) << p.error;
        EXPECT_DOUBLE_EQ(p.report->trueAirspeed, tas) << alt;
    }
}

// A roll of 0 gives no bank, and on the ground a roll of 5 gives none either.
TEST(TrafficLine, NoBankOnTheGroundOrForRollZero) {
    const auto level = parse({{23, "0"}});
    ASSERT_TRUE(level.report);
    EXPECT_FALSE(level.report->hasBank);
    auto ground = parse({{2, "47.46"}, {4, "0"}, {8, "10"}, {23, "5"}});
    ASSERT_TRUE(ground.report);
    EXPECT_FALSE(ground.report->hasBank);
}

// One minute of latitude along a meridian is 1 nm, and a point's distance to itself is 0.
TEST(GreatCircle, OneMinuteOfArcIsOneMile) {
    EXPECT_NEAR(greatCircleNm(0, 0, 1.0 / 60.0, 0), 1.0, 1e-9);
    EXPECT_NEAR(greatCircleNm(47, 8, 47, 8), 0.0, 1e-12);
}

}  // namespace
}  // namespace lks
