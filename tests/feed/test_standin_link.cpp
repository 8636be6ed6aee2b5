// The feed stand-in as a real process against this side's position server and
// receivers over loopback: version exchange, positions, traffic and weather,
// injected faults, a dropped and re-opened link, and the replay of a recording.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "core/feed_clock.h"
#include "core/parameters.h"
#include "core/run_state.h"
#include "core/status.h"
#include "feed/position_server.h"
#include "feed/qnh.h"
#include "feed/report_queue.h"
#include "feed/traffic_receiver.h"
#include "support/test_support.h"

namespace lks {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

fs::path standinBinary() { return test::binaryDir() / "tools" / "feed-standin" / "feed-standin"; }

// Zurich's three runways (OurAirports, public domain), enough for the scenario.
constexpr const char* kRunways =
    "icao,le_ident,he_ident,le_lat,le_lon,he_lat,he_lon,le_heading_true,length_ft,elevation_ft\n"
    "LSZH,10,28,47.458900,8.537470,47.456600,8.570450,96.0,8202,1391\n"
    "LSZH,14,32,47.483101,8.534730,47.461300,8.564460,137.0,10827,1402\n"
    "LSZH,16,34,47.475601,8.535950,47.445400,8.556730,155.0,12139,1390\n";

UserAircraftState atZurich() {
    UserAircraftState u;
    u.latitude = 47.4647;
    u.longitude = 8.5492;
    u.altitude = 1416;
    return u;
}

// Receivers and a position server on ephemeral ports, as a session would run them.
class StandinLink : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(standinBinary())) GTEST_SKIP() << "feed-standin not built at " << standinBinary();
        runState().endSession.store(false);
        runState().closeRequested.store(false);
        runState().exitReason.store(ExitReason::NotYetSet);
        params::RANGE.set(100);
        params::AUTO_RANGE.set(false);
        params::AIRBORNE_ONLY.set(false);
        feedTime().store(0.0);
        queue.setFeedOpen(true);
        traffic.setReferencePosition(47.4647, 8.5492);
        traffic.setCurrentAirport(47.4647, 8.5492, 1416.0);
        qnh.resetQnh();
        qnh.start(true);
        traffic.start(false);  // as for a remote RealTraffic: duplicates are dropped
        ASSERT_TRUE(qnh.waitUntilBound(2s));
        ASSERT_TRUE(traffic.waitUntilBound(2s));
    }
    void TearDown() override {
        server.close();
        traffic.requestStop();
        qnh.requestStop();
        traffic.join();
        qnh.join();
        if (launcher.joinable()) launcher.join();
    }
    // Runs the stand-in in the background for a bounded time.
    void launch(const std::string& arguments) {
        const std::string command = standinBinary().string() + " --traffic-port " +
                                    std::to_string(traffic.boundPort()) + " --qnh-port " +
                                    std::to_string(qnh.boundPort()) + " " + arguments + " > " +
                                    (dir / "standin.log").string() + " 2>&1";
        launcher = std::thread([command] { std::system(command.c_str()); });
    }

    test::CapturedLog log;
    test::TempDir dir;
    ReportQueue queue;
    TrafficReceiver traffic{queue, 0};
    QnhReceiver qnh{0};
    PositionServer server;
    std::thread launcher;
};

TEST_F(StandinLink, ScenarioTrafficFaultsAndAReconnect) {
    test::writeFile(dir / "runways.csv", kRunways);
    int lost = 0;
    server.setConnectionLostHandler([&] { ++lost; });
    server.start("0");
    launch("--port " + std::to_string(server.port()) + " --runways " + (dir / "runways.csv").string() +
           " --dbase none --duration 14 --qnh-interval 1 --duplicate-every 5 --malformed-every 7"
           " --oversized-every 3 --drop-after 4 --reopen-after 1");

    // A guard so a stand-in that never comes cannot hang the wait.
    std::thread guard([] {
        for (int i = 0; i < 100 && !runState().closeRequested.load(); ++i) std::this_thread::sleep_for(100ms);
    });
    const bool connected = server.waitForRealTraffic();
    runState().closeRequested.store(true);
    guard.join();
    runState().closeRequested.store(false);
    ASSERT_TRUE(connected) << test::readFile(dir / "standin.log");
    EXPECT_EQ(status().snapshot().editionText, "RT 9.0.240 edition: prof");

    // Once a second, as the tick step does; long enough for the drop and the return.
    bool reconnected = false;
    for (int second = 0; second < 11; ++second) {
        server.sendPosition(atZurich());
        server.sendSimTime(1700000000.0 + second);
        if (lost > 0 && server.clientConnected()) reconnected = true;
        std::this_thread::sleep_for(1s);
    }
    const std::string standinLog = test::readFile(dir / "standin.log");
    EXPECT_EQ(lost, 1) << standinLog;
    EXPECT_TRUE(reconnected) << standinLog;
    EXPECT_TRUE(log.contains("RealTraffic gone? Wait for RealTraffic to re-connect ..."));
    EXPECT_TRUE(log.contains("RealTraffic re-connected"));
    EXPECT_NE(standinLog.find("first position 47.46"), std::string::npos) << standinLog;

    EXPECT_GT(queue.size(), 10u);
    EXPECT_TRUE(log.contains("first traffic report queued"));
    EXPECT_GT(feedTime().load(), 1.7e9);
    EXPECT_EQ(qnh.qnh(), 1018);
    EXPECT_TRUE(log.contains("buffer overrun: 16384 bytes"));
    EXPECT_TRUE(log.contains("exception in processLineSub: "));
    EXPECT_GT(traffic.shortLineCount(), 0u);
    EXPECT_TRUE(traffic.running());
    EXPECT_FALSE(runState().endSession.load());
}

// A real recording, converted at test time (it is not part of the repository).
TEST_F(StandinLink, ReplayOfARecordedFlight) {
    const fs::path shared = test::sharedDir();
    const fs::path recording = shared / "data" / "trajectories" / "lszh-opensky-traffic-sample" / "zurich_airport.json.gz";
    if (shared.empty() || !fs::exists(recording)) GTEST_SKIP() << "shared recordings not found (set LKS_SHARED_DIR)";
    const fs::path converter = test::sourceDir() / "tools" / "trajectory-convert" / "trajectory_convert.py";
    const fs::path replay = dir / "lszh.replay";
    const std::string convert = "python3 " + converter.string() + " " + recording.string() + " " + replay.string() +
                                " > " + (dir / "convert.log").string() + " 2>&1";
    ASSERT_EQ(std::system(convert.c_str()), 0) << test::readFile(dir / "convert.log");

    launch("--no-link --host 127.0.0.1 --replay " + replay.string() + " --duration 4 --qnh 1009");
    std::this_thread::sleep_for(5s);
    EXPECT_GE(queue.size(), 3u) << test::readFile(dir / "standin.log");
    TrafficReport first;
    ASSERT_TRUE(queue.takeFront(first));
    EXPECT_EQ(first.callsign, "CAI3208");
    EXPECT_EQ(first.hexid, 0x83c3u);
    // Time stamps are shifted to the moment of replay.
    EXPECT_GT(first.timestamp, 1.7e9);
    EXPECT_EQ(qnh.qnh(), 1009);
}

}  // namespace
}  // namespace lks
