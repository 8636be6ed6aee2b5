// The program against the simulator stand-in (and the feed stand-in, as the
// session waits for RealTraffic once the simulator is up).
#include "e2e/links_fixture.h"

namespace lks::test {
namespace {

using namespace std::chrono_literals;

class SimLinkEndToEnd : public LinksFixture {};

TEST_F(SimLinkEndToEnd, KnowsTheUserAircraftAndReachesTheRunLoop) {
    const auto scenario = writeScenario(
        "start 47.4647 8.5492 1416 160 ground\n"
        "title Standin Test Aircraft Livery\n"
        "model A320\n");
    startSimStandin({"--scenario", scenario.string()});
    startFeedStandin();
    startProgram();
    ASSERT_TRUE(waitForLog("Traffic Reader connected", 40s));
    EXPECT_TRUE(logHas("Standin Test Aircraft Livery"));
    EXPECT_TRUE(logHas("User aircraft model: A320"));
    EXPECT_TRUE(logHas("RealTraffic connected"));
    const auto code = closeProgram();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(logHas("Exiting: USER CLOSED SIM"));
    EXPECT_TRUE(logHas("SimConnect closed ok"));
}

TEST_F(SimLinkEndToEnd, TeleportEndsWithNewFlightAndNoRestart) {
    const auto scenario = writeScenario(
        "start 47.4647 8.5492 1416 160 ground\n"
        "teleport 12 46.2381 6.1089 1411 50\n");  // Zurich to Geneva, far beyond 10 NM
    startSimStandin({"--scenario", scenario.string()});
    startFeedStandin();
    startProgram();
    const auto code = app->wait(90s);
    ASSERT_TRUE(code.has_value()) << "the program did not end after the teleport";
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(logHas("Exiting: NEW FLIGHT"));
    EXPECT_TRUE(logHas("New flight detected, Larkspan_P3D will close, please restart manually ..."));
    EXPECT_FALSE(logHas("Restarting after"));
}

TEST_F(SimLinkEndToEnd, SimulatorQuitEndsTheProgram) {
    const auto scenario = writeScenario(
        "start 47.4647 8.5492 1416 160 ground\n"
        "quit 12\n");
    startSimStandin({"--scenario", scenario.string()});
    startFeedStandin();
    startProgram();
    const auto code = app->wait(60s);
    ASSERT_TRUE(code.has_value()) << "the program did not end after the simulator quit";
    EXPECT_TRUE(logHas("Flight Simulator no longer connected, Larkspan_P3D will stop ..."));
    EXPECT_TRUE(logHas("Exiting: SIM WAS CLOSED"));
    EXPECT_FALSE(logHas("Restarting after"));
}

}  // namespace
}  // namespace lks::test
