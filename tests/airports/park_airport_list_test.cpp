// my_park_airports.txt and the parking limit.
#include <gtest/gtest.h>

#include "airports/park_airport_list.h"
#include "support/test_support.h"

namespace lks {
namespace {

using test::CapturedLog;
using test::TempDir;

TEST(ParkAirportList, SyntaxUnknownAndDoublesAreSkippedWithTheirLine) {
    TempDir dir;
    const auto path = dir / "my_park_airports.txt";
    test::writeFile(path, "lszh,B34\nLSZ\nEDDF\nXXXX\nLSZH\nEDDM,A,B\n\nEGLL , 512 \n");
    CapturedLog log;
    ParkAirportList list;
    // The lookup lambda decides which codes count as known airports; here only XXXX is refused.
    list.read(path, [](std::string_view icao) { return icao != "XXXX"; });
    ASSERT_EQ(list.entries().size(), 3u);
    EXPECT_EQ(list.entries()[0].icao, "LSZH");
    EXPECT_EQ(list.entries()[0].reservedStand, "B34");
    EXPECT_EQ(list.entries()[2].reservedStand, "512");
    EXPECT_TRUE(log.contains("my_park_airports.txt:2 wrong syntax, skipped"));
    EXPECT_TRUE(log.contains("airport XXXX is unknown"));
    EXPECT_TRUE(log.contains("my_park_airports.txt:5 double, skipped"));
    EXPECT_TRUE(log.contains("my_park_airports.txt:6 wrong syntax, skipped"));
    // Eight lines minus the blank line, three syntax or double lines and the unknown XXXX leave
    // the 3 entries counted here.
    EXPECT_TRUE(log.contains("    3 park airports read from"));
}

TEST(ParkAirportList, TheUsersStandIsWrittenBack) {
    TempDir dir;
    const auto path = dir / "my_park_airports.txt";
    ParkAirportList list;
    {
        CapturedLog log;
        list.userParkedAt(path, "LSZH", "B34");
        EXPECT_TRUE(log.contains("created with LSZH"));
    }
    {
        CapturedLog log;
        list.userParkedAt(path, "LSZH", "B34");
        EXPECT_TRUE(log.contains("park airports and stands are okay"));
    }
    {
        CapturedLog log;
        list.userParkedAt(path, "LSZH", "E32");
        EXPECT_TRUE(log.contains("my_park_airports.txt:1 updated stand"));
        EXPECT_TRUE(log.contains("reserved stand changed from 'B34' to 'E32'"));
    }
    {
        CapturedLog log;
        list.userParkedAt(path, "EDDF", "V155");
        EXPECT_TRUE(log.contains("my_park_airports.txt:2 new entry"));
    }
    // The exact file text shows one "ICAO,stand" line per airport in insertion order, with a
    // trailing newline.
    EXPECT_EQ(test::readFile(path), "LSZH,E32\nEDDF,V155\n");
    // A fresh list read from the file must return the updated stand, so the rewrite reached disk.
    ParkAirportList again;
    again.read(path, {});
    EXPECT_EQ(again.find("LSZH")->reservedStand, "E32");
}

// Each row is {maxParkSel, percentage, stands, expected limit}. The limit is a share of the stands
// capped by maxParkSel: 30% of 100 gives 30, but a cap of 10 gives 10. A cap of 0 or -1, zero
// stands or a zero percentage all give 0. Fractions still give at least one stand: 30% of 1 (0.3)
// and 30% of 3 (0.9) give 1, and 60% of 3 (1.8) gives 2. 100% of 275 stays 275 because 500 is not
// reached.
TEST(ParkingLimit, ShareOfStandsWithItsSpecialCases) {
    struct Case {
        int maxParkSel, percentage, stands, limit;
    } cases[] = {
        {500, 30, 1, 1},  {500, 30, 3, 1},  {500, 60, 3, 2},  {500, 30, 100, 30},
        {10, 30, 100, 10}, {0, 30, 100, 0},  {-1, 30, 3, 0},   {500, 30, 0, 0},
        {500, 0, 100, 0},  {500, 100, 275, 275},
    };
    // The streamed inputs identify the failing row, since the loop otherwise reports only its own
    // position.
    for (const auto& c : cases)
        EXPECT_EQ(parkingLimit(c.maxParkSel, c.percentage, c.stands), c.limit)
            << c.maxParkSel << " " << c.percentage << " " << c.stands;
}

}  // namespace
}  // namespace lks
