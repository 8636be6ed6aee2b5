// Restarts asked for while the links come up: only the user's close ends the program.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "e2e/links_fixture.h"

namespace lks::test {
namespace {

using namespace std::chrono_literals;

class RestartEndToEnd : public LinksFixture {};

// Holds a UDP port the way another program would (not inherited by the processes the test starts).
class BusyUdpPort {
public:
    explicit BusyUdpPort(int port) : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~BusyUdpPort() { release(); }
    bool bound() const { return bound_; }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool bound_ = false;
};

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(RestartEndToEnd, BusyWeatherPortDuringStartUpRestartsTheSession) {
    BusyUdpPort weather(qnhPort);
    ASSERT_TRUE(weather.bound());
    startSimStandin();
    startFeedStandin();
    startProgram();

    // The weather receiver cannot bind while the links start: a reader error, which restarts.
    ASSERT_TRUE(waitForLog("The QNH Reader has stopped with error", 60s));
    weather.release();
    ASSERT_TRUE(waitForLog("Exiting: READER ERROR", 10s));
    ASSERT_TRUE(waitForLog("Restart countdown finished", 30s));

    // A new session comes up and gets as far as the weather receiver this time.
    ASSERT_TRUE(eventually([&] { return count(console(), "Waiting for Prepar3Dv5 ...") >= 2; }, 20s));
    ASSERT_TRUE(waitForLog("QNH Reader connected", 60s));
    EXPECT_TRUE(app->running());
    EXPECT_FALSE(logHas("User closed"));

    const auto code = closeProgram();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(logHas("Exiting: USER CLOSED SIM"));
}

TEST_F(RestartEndToEnd, SimulatorLostWhileWaitingForRealTrafficRestartsTheSession) {
    startSimStandin();  // no RealTraffic: start-up stays in its wait for it
    startProgram();
    ASSERT_TRUE(eventually(
        [&] { return console().find("Waiting for RealTraffic to connect to Larkspan_P3D ...") != std::string::npos; },
        60s));
    sim->signal(SIGKILL);
    ASSERT_TRUE(waitForLog("Exiting: SIMCONNECT ERROR", 20s));
    ASSERT_TRUE(waitForLog("Restart countdown finished", 30s));
    // The new session waits for the simulator again, until the user closes the window.
    ASSERT_TRUE(eventually([&] { return count(console(), "Waiting for Prepar3Dv5 ...") >= 2; }, 20s));
    EXPECT_TRUE(app->running());
    const auto code = closeProgram();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
}

}  // namespace
}  // namespace lks::test
