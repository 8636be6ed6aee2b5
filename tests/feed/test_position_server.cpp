#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sys/socket.h>
#include <string>
#include <thread>

#include "core/messages.h"
#include "core/run_state.h"
#include "core/status.h"
#include "feed/position_server.h"
#include "platform/net.h"
#include "support/process.h"
#include "support/test_support.h"

namespace lks {
namespace {

using namespace std::chrono_literals;

// Reads from a client socket until the text holds the wanted line end or time runs out.
std::string readLine(const net::Socket& s, std::chrono::milliseconds limit = 2000ms) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (text.find("\r\n") == std::string::npos && std::chrono::steady_clock::now() < end) {
        if (net::waitReadable(s, 50) != 1) continue;
        char buffer[4096];
        const long n = net::receiveSome(s, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

UserAircraftState cruise() {
    UserAircraftState u;
    u.latitude = 47.4647;
    u.longitude = 8.5492;
    u.pitch = -0.05;
    u.bank = 0.1;
    u.heading = 1.5;
    u.altitude = 35000.0;
    u.groundSpeed = 100.0;
    return u;
}

// Whole numbers where the old format gave exponent notation (4e+07 for FL350, 1e+05 for 100 kt).
TEST(PositionLine, WholeNumbersNeverExponents) {
    EXPECT_EQ(formatPositionLine(cruise()), "Qs121=-5000;10000;1.500000;35000000;100000;0.828415;0.149212\r\n");
    UserAircraftState u = cruise();
    u.pitch = -0.000001;  // rounds to zero: no "-0"
    u.groundSpeed = 251.2346;
    EXPECT_EQ(formatPositionLine(u).substr(0, 8), "Qs121=0;");
    EXPECT_NE(formatPositionLine(u).find(";251235;"), std::string::npos);
}

TEST(PositionLine, SimTimeInMilliseconds) { EXPECT_EQ(formatSimTimeLine(1700000000.0), "Qs123=1700000000000\r\n"); }

struct VersionCase {
    const char* answer;
    const char* edition;
};

TEST(PositionServer, VersionAnswers) {
    test::CapturedLog log;
    PositionServer server;
    const VersionCase cases[] = {
        {R"({"level":2,"version":"x"})", "RT x edition: prof"},
        {R"({"level":1})", "RT  edition: stnd"},
        {R"([1,2])", ""},
        {R"({"level":"two"})", ""},
        {"garbage", ""},
    };
    for (const auto& c : cases) {
        status().update([](StatusFields& f) { f.editionText = "old"; });
        server.processRTVersion(c.answer);
        EXPECT_EQ(status().snapshot().editionText, c.edition) << c.answer;
    }
    EXPECT_TRUE(log.contains("lf_processRTVersion: JSON parse failed: "));
    clearMessageAndErrorLines();
    server.processRTVersion("");
    EXPECT_EQ(messageLines().message, "No RealTraffic version received?");
}

TEST(PositionServer, BindFailureNamesThePort) {
    PositionServer first;
    first.start("0");
    PositionServer second;
    const std::string port = std::to_string(first.port());
    try {
        second.start(port);
        FAIL() << "second bind succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Bind failed at port " + port + " with error 10048 Address already in use");
    }
    EXPECT_FALSE(second.listening());
}

// A server with RealTraffic played by a client socket.
class ServerWithClient : public ::testing::Test {
protected:
    void SetUp() override {
        runState().endSession.store(false);
        runState().closeRequested.store(false);
        runState().exitReason.store(ExitReason::NotYetSet);
        server.setConnectionLostHandler([this] { ++lost; });
        server.setFeedResetHandler([this] { ++resets; });
        server.start("0");
    }
    net::Socket connect() { return net::connectTcp("127.0.0.1", server.port(), 2000); }

    test::CapturedLog log;
    PositionServer server;
    int lost = 0;
    int resets = 0;
};

TEST_F(ServerWithClient, VersionExchangeAtStartUp) {
    std::thread realTraffic([&] {
        net::Socket c = connect();
        ASSERT_TRUE(c.valid());
        EXPECT_EQ(readLine(c), "Qs999=version\r\n");
        net::sendAll(c, R"({"level":2,"version":"10.0.1"})");
        EXPECT_EQ(readLine(c), "exit\r\n");
    });
    EXPECT_TRUE(server.waitForRealTraffic());
    EXPECT_EQ(status().snapshot().editionText, "RT 10.0.1 edition: prof");
    EXPECT_TRUE(status().snapshot().realTrafficConnected);
    EXPECT_TRUE(log.contains("RealTraffic connected"));
    EXPECT_EQ(resets, 1);
    server.close();
    realTraffic.join();
    server.close();  // twice is harmless
}

// A client that never answers costs a bounded wait, then the "no version" message.
TEST_F(ServerWithClient, SilentClientTimesOut) {
    clearMessageAndErrorLines();
    net::Socket c = connect();
    ASSERT_TRUE(c.valid());
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(server.waitForRealTraffic());
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
    EXPECT_EQ(messageLines().message, "No RealTraffic version received?");
}

TEST_F(ServerWithClient, WaitEndsWhenTheSessionEnds) {
    std::thread closer([] {
        std::this_thread::sleep_for(200ms);
        runState().closeRequested.store(true);
    });
    EXPECT_FALSE(server.waitForRealTraffic());
    closer.join();
    runState().closeRequested.store(false);
}

TEST_F(ServerWithClient, PositionsLostConnectionAndReconnect) {
    net::Socket c = connect();
    ASSERT_TRUE(c.valid());
    ASSERT_TRUE(server.waitForClient(2000));
    server.sendPosition(cruise());
    EXPECT_EQ(readLine(c).substr(0, 6), "Qs121=");
    server.sendSimTime(1700000000.0);
    EXPECT_EQ(readLine(c), "Qs123=1700000000000\r\n");

    // A position of 0,0 is never sent.
    server.sendPosition(UserAircraftState{});
    EXPECT_EQ(readLine(c, 200ms), "");

    c.close();
    // The first send after the peer left may still be accepted by the kernel; the loss shows within a few.
    for (int i = 0; i < 20 && lost == 0; ++i) {
        server.sendPosition(cruise());
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(server.clientConnected());
    EXPECT_FALSE(status().snapshot().realTrafficConnected);
    EXPECT_TRUE(log.contains("RealTraffic gone? Wait for RealTraffic to re-connect ..."));

    // Nobody there: the step only looks and returns at once.
    const auto begin = std::chrono::steady_clock::now();
    server.sendPosition(cruise());
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 50ms);

    net::Socket again = connect();
    ASSERT_TRUE(again.valid());
    for (int i = 0; i < 50 && !server.clientConnected(); ++i) {
        server.sendPosition(cruise());
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(server.clientConnected());
    EXPECT_TRUE(log.contains("RealTraffic re-connected"));
    EXPECT_EQ(readLine(again, 200ms), "");  // no position in the pass that found it back
    server.sendPosition(cruise());
    EXPECT_EQ(readLine(again).substr(0, 6), "Qs121=");
}

// When the time line notices the loss first, the position step still removes the traffic.
TEST_F(ServerWithClient, LossSeenBySimTimeStillRemovesTraffic) {
    net::Socket c = connect();
    ASSERT_TRUE(server.waitForClient(2000));
    c.close();
    for (int i = 0; i < 20 && server.clientConnected(); ++i) {
        server.sendSimTime(1700000000.0);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(server.clientConnected());
    EXPECT_EQ(lost, 0);
    server.sendPosition(cruise());
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(resets, 1);
}

// RealTraffic stays connected but stops reading: the sends must never hold the
// tick, and the client goes the way of a lost connection.
TEST_F(ServerWithClient, AClientThatStopsReadingIsDroppedWithoutHoldingTheTick) {
    net::Socket c = connect();
    ASSERT_TRUE(c.valid());
    ASSERT_TRUE(server.waitForClient(2000));
    std::atomic<bool> done{false};
    int sends = 0;
    std::thread tick([&] {
        // Far more than the kernel buffers of both ends hold.
        for (; sends < 400000 && lost == 0; ++sends) server.sendPosition(cruise());
        done = true;
    });
    const bool returned = test::eventually([&] { return done.load(); }, 30s);
    if (!returned) c.close();  // frees a blocked send, so the test can end
    tick.join();
    ASSERT_TRUE(returned) << "the sends blocked after " << sends << " positions";
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(server.clientConnected());
    EXPECT_TRUE(log.contains("sendDataPacket to RealTraffic failed: "));
    EXPECT_TRUE(log.contains("RealTraffic gone? Wait for RealTraffic to re-connect ..."));
    // Closing down does not wait for a reader either.
    server.close();
}

TEST_F(ServerWithClient, AFailedVersionRequestIsNotAConnection) {
    {
        // Gone with a reset before the version request: its send fails.
        net::Socket early = connect();
        ASSERT_TRUE(early.valid());
        const linger reset{1, 0};
        ::setsockopt(early.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    std::this_thread::sleep_for(100ms);
    std::thread realTraffic([&] {
        std::this_thread::sleep_for(300ms);
        net::Socket c = connect();
        ASSERT_TRUE(c.valid());
        EXPECT_EQ(readLine(c), "Qs999=version\r\n");
        net::sendAll(c, R"({"level":2,"version":"10.0.2"})");
        EXPECT_EQ(readLine(c), "exit\r\n");
    });
    EXPECT_TRUE(server.waitForRealTraffic());
    EXPECT_TRUE(server.clientConnected());
    EXPECT_EQ(status().snapshot().editionText, "RT 10.0.2 edition: prof");
    server.close();
    realTraffic.join();
}

TEST_F(ServerWithClient, NoReconnectOnceAnExitReasonIsSet) {
    runState().exitReason.store(ExitReason::NewSettings);
    net::Socket c = connect();
    ASSERT_TRUE(c.valid());
    std::this_thread::sleep_for(50ms);
    server.sendPosition(cruise());
    EXPECT_FALSE(server.clientConnected());
    runState().exitReason.store(ExitReason::NotYetSet);
}

}  // namespace
}  // namespace lks
