// The program against the simulator stand-in (and the feed stand-in, as the
// session waits for RealTraffic once the simulator is up).
#include "e2e/links_fixture.h"

namespace lks::test {
namespace {

using namespace std::chrono_literals;

class SimLinkEndToEnd : public LinksFixture {};

// The scenario sets the user aircraft's start, title and model. "Traffic Reader connected" is
// taken as the sign that the session reached its run loop, and by then the title and model from
// the scenario must already be in the log.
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

// The teleport moves the aircraft far beyond 10 NM. The program must end by itself, so the test
// waits on app->wait instead of calling closeProgram.
TEST_F(SimLinkEndToEnd, TeleportEndsWithNewFlightAndNoRestart) {
    const auto scenario = writeScenario(
        "start 47.4647 8.5492 1416 160 ground\n"
        "teleport 12 46.2381 6.1089 1411 50\n");  // Zurich to Geneva, far beyond 10 NM
    startSimStandin({"--scenario", scenario.string()});
    startFeedStandin();
    startProgram();
    // Returns an empty optional if the program still runs after 90 s, which the next assertion
    // reports as a hang.
    const auto code = app->wait(90s);
    ASSERT_TRUE(code.has_value()) << "the program did not end after the teleport";
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(logHas("Exiting: NEW FLIGHT"));
    EXPECT_TRUE(logHas("New flight detected, Larkspan_P3D will close, please restart manually ..."));
    // No "Restarting after" line shows the new flight ended the process, unlike the lost
    // connection below, which starts a countdown.
    EXPECT_FALSE(logHas("Restarting after"));
}

TEST_F(SimLinkEndToEnd, SimulatorQuitEndsTheProgram) {
    const auto scenario = writeScenario(
        "start 47.4647 8.5492 1416 160 ground\n"
        "quit 12\n");
    startSimStandin({"--scenario", scenario.string()});
    startFeedStandin();
    startProgram();
    // Only the way the program ended is checked here, not its exit code.
    const auto code = app->wait(60s);
    ASSERT_TRUE(code.has_value()) << "the program did not end after the simulator quit";
    EXPECT_TRUE(logHas("Flight Simulator no longer connected, Larkspan_P3D will stop ..."));
    EXPECT_TRUE(logHas("Exiting: SIM WAS CLOSED"));
    EXPECT_FALSE(logHas("Restarting after"));
}

// SIGKILL leaves no chance for a clean goodbye, so the program sees a SimConnect error. It must
// log the 9-second countdown and start a new session in the same process.
TEST_F(SimLinkEndToEnd, LostConnectionRestartsAfterTheCountdown) {
    startSimStandin();
    startFeedStandin();
    startProgram();
    ASSERT_TRUE(waitForLog("Traffic Reader connected", 40s));
    sim->signal(SIGKILL);  // gone without a goodbye
    ASSERT_TRUE(waitForLog("Exiting: SIMCONNECT ERROR", 20s));
    ASSERT_TRUE(waitForLog("Restart countdown finished", 30s));
    EXPECT_TRUE(logHas("Restarting after 9 seconds"));
    // The new session waits for the simulator again.
    ASSERT_TRUE(eventually(
        [&] {
            // One occurrence comes from the first session. A second one, found after the first,
            // proves a new session began.
            const std::string out = console();
            const auto first = out.find("Waiting for Prepar3Dv5 ...");
            return first != std::string::npos && out.find("Waiting for Prepar3Dv5 ...", first + 1) != std::string::npos;
        },
        30s));
    // Only the first session of the process asks the download server.
    const std::string text = log();
    // The download attempt is expected exactly once. Searching again from just past the first hit
    // must find nothing, showing the restarted session skipped it.
    const std::string asked = "Downloading version info from my web site failed!";
    ASSERT_NE(text.find(asked), std::string::npos);
    EXPECT_EQ(text.find(asked, text.find(asked) + 1), std::string::npos);
    const auto code = closeProgram();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
}

struct FaultCase {
    const char* mode;
    const char* logged;  // what the program writes about it
    bool survives;
};

// Lets gtest print a case by its mode, not as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.mode; }

class SimFaultEndToEnd : public LinksFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SimFaultEndToEnd, FaultIsLoggedAndHandled) {
    const FaultCase c = GetParam();
    startSimStandin({"--fault", c.mode});
    startFeedStandin();
    startProgram();
    // A fault the program survives is checked while it runs and then closed by the user. A fatal
    // one must end the program by itself.
    if (c.survives) {
        ASSERT_TRUE(waitForLog("Traffic Reader connected", 40s));
        // The fault may come with a later frame than the feed's connection.
        EXPECT_TRUE(waitForLog(c.logged, 20s));
        const auto code = closeProgram();
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, 0);
        EXPECT_TRUE(logHas("Exiting: USER CLOSED SIM"));
    } else {
        const auto code = app->wait(40s);
        ASSERT_TRUE(code.has_value()) << "the program did not end after a broken frame";
        EXPECT_TRUE(logHas(c.logged));
        EXPECT_TRUE(logHas("Exiting: SIM WAS CLOSED"));
    }
}

// The "tiny" case only expects the link to come up and stay up. "zero-size" is the one fault that
// ends the program.
INSTANTIATE_TEST_SUITE_P(Faults, SimFaultEndToEnd,
                         ::testing::Values(FaultCase{"unknown-id", "! Unknown Dispatch dwID", true},
                                           FaultCase{"short-layout", "too short", true},
                                           FaultCase{"tiny", "Traffic Reader connected", true},
                                           FaultCase{"zero-size", "Flight Simulator no longer connected", false}),
                         [](const auto& info) {
                             // Hyphens are removed because gtest accepts only letters, digits and
                             // underscores in parameter names: "short-layout" becomes
                             // "shortlayout".
                             std::string name = info.param.mode;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
}  // namespace lks::test
