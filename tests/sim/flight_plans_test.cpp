/*
 * Covers flight-plan files and their assignment. gf_createFlightPlanFolder sets a base folder, and
 * each plan lives at orig_dest/<object id>.pln under it. setFlightPlan writes that file and then
 * asks the connected simulator to load it; with no simulator the file is still written but the
 * call fails and logs. The last test drives reportLiveryNotCreatable with a recording callback
 * until the count of refused liveries raises user error 81.
 */
#include "core/user_error.h"
#include "sim/flight_plans.h"
#include "sim_test_env.h"

using namespace lks;
using namespace lks::sim;

// Only the SimEnvironment base is needed; it supplies dir_.
class FlightPlans : public test::SimEnvironment {};

TEST_F(FlightPlans, FileForObject123IsWrittenByteForByte) {
    ASSERT_TRUE(gf_createFlightPlanFolder(dir_ / "base"));
    // The path is derived as base, then orig_dest, then the object id with a .pln suffix.
    EXPECT_EQ(flightPlanPath(123), dir_ / "base" / "orig_dest" / "123.pln");
    // Not connected: the file is written, the assignment fails and is logged.
    test::CapturedLog log;
    // The log line begins with the last argument. A type of 2 gives IFR in the file.
    EXPECT_FALSE(setFlightPlan(123, 2, "ZRH", "JFK", "SWR LX16"));
    EXPECT_TRUE(log.contains("SWR LX16 creating a flight plan failed"));
    // The file is compared byte for byte, including the blank line after the closing tag.
    EXPECT_EQ(test::readFile(flightPlanPath(123)),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<SimBase.Document Type=\"AceXML\" version=\"4,3\">\n"
              "<FlightPlan.FlightPlan>\n"
              "<FPType>IFR</FPType>\n"
              "<DepartureID>ZRH</DepartureID>\n"
              "<DestinationID>JFK</DestinationID>\n"
              "</FlightPlan.FlightPlan>\n"
              "</SimBase.Document>\n"
              "\n");
    // A type of 0 gives VFR.
    EXPECT_NE(flightPlanText(0, "ZRH", "BRN").find("<FPType>VFR</FPType>"), std::string::npos);
    // An empty departure code is written as three spaces.
    EXPECT_NE(flightPlanText(5, "", "BRN").find("<DepartureID>   </DepartureID>"), std::string::npos);
    removeFlightPlanFile(123);
    EXPECT_FALSE(std::filesystem::exists(flightPlanPath(123)));
    // Removing the folder takes orig_dest away, not only its files.
    gf_removeFlightPlanFolder();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "base" / "orig_dest"));
}

TEST_F(FlightPlans, NoFileWithoutBothCodes) {
    ASSERT_TRUE(gf_createFlightPlanFolder(dir_ / "base"));
    // Without a destination code no file is written and the call fails.
    EXPECT_FALSE(setFlightPlan(77, 2, "ZRH", "", "X"));
    EXPECT_FALSE(std::filesystem::exists(flightPlanPath(77)));
}

TEST_F(FlightPlans, AssignedThroughTheSimulator) {
    standin::Options so;
    so.tcpPort = 0;
    so.extraTitles = {"Plan Livery"};
    standin::SimStandin server(so);
    server.start();
    writeTcpConfig(server.tcpPort());
    ASSERT_TRUE(gf_createFlightPlanFolder(dir_ / "base"));
    prepareSimSession(5);
    startSimSessionThread();
    ASSERT_TRUE(waitForUserAircraft());
    AiCreateRequest r;
    r.position = {47.4650, 8.5500, 1416, 0, 0, 90, 1, 0};
    r.callsign = "PLAN1";
    r.title = "Plan Livery";
    r.key = 0x4B0101;
    queueCreate(r);
    // Creation is asynchronous, so the test waits up to 3 s for the object to exist before reading
    // its id.
    ASSERT_TRUE(test::eventually([&] { return server.objects().size() == 1; }, std::chrono::milliseconds(3000)));
    uint32_t oid = server.objects()[0].id;
    EXPECT_TRUE(setFlightPlan(oid, 3, "ZRH", "SIN", "SWR LX178"));
    EXPECT_TRUE(test::eventually([&] {
        auto objects = server.objects();
        for (auto& e : objects[0].events)
            if (e.name == "flightplan IFR ZRH-SIN") return true;
        return false;
    }, std::chrono::milliseconds(3000)));
}

TEST_F(FlightPlans, TheTwentiethRefusedLiveryEndsTheRunWithError81) {
    std::set<std::string> titles;
    std::vector<std::string> lines;
    // The callback records every line and returns the number of distinct titles, which the
    // reporter compares with its limit.
    auto record = [&](std::string_view title, std::string_view line) {
        titles.insert(std::string(title));
        lines.emplace_back(line);
        return titles.size();
    };
    for (int i = 1; i < 20; ++i)
        EXPECT_NO_THROW(reportLiveryNotCreatable("CS" + std::to_string(i), "Livery " + std::to_string(i), "SWR A320", record));
    // Nineteen distinct titles stay below the limit; the last message line names the latest
    // callsign and title.
    EXPECT_EQ(messageLines().message, "CS19 'Livery 19' could not be created by your Sim!");
    try {
        // The twentieth distinct title throws.
        reportLiveryNotCreatable("CS20", "Livery 20", "SWR A320", record);
        FAIL() << "no error 81";
    } catch (const UserErrorException& e) {
        EXPECT_EQ(e.code(), 81);
        EXPECT_STREQ(e.what(), "There are too many liveries that could not be created!, see Log.txt");
    }
    // Twenty lines show the callback still ran for the twentieth report before the error was
    // thrown.
    EXPECT_EQ(lines.size(), 20u);
}
