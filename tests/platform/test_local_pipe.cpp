/*
 * Tests local named pipes through the stream_socket listener and connect functions. They check
 * bytes in both directions, the peer's leaving seen as end of stream, a pipe with no free instance
 * reported busy, an unknown name reported as an error but not busy, and shutdownBoth waking a
 * blocked receive. Each test makes a new pipe name, so tests do not meet each other's listeners.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/stream_socket.h"

namespace lks::platform {
namespace {

std::string uniquePipe(const char* what) {
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    // The steady-clock tick keeps names apart between runs, and the what argument keeps them apart
    // within one test.
    return std::string("\\\\.\\pipe\\lks-platform-test\\") + what + std::to_string(tick);
}

// The simulator link's transport: bytes both ways, the end seen as 0, a full
// pipe reported busy (not missing), a missing pipe as missing.
TEST(LocalPipe, CarriesBytesBothWaysAndSeesThePeerLeave) {
    const std::string name = uniquePipe("echo");
    StreamListener listener = StreamListener::listenLocalPipe(name);
    ConnectResult client = connectLocalPipe(name);
    ASSERT_TRUE(client.socket.valid()) << socketErrorText(client.error);
    StreamSocket server = listener.accept(2000);
    ASSERT_TRUE(server.valid());

    // sendAll reports success as 0.
    ASSERT_EQ(client.socket.sendAll("hello", 5), 0);
    char buffer[16] = {};
    ASSERT_EQ(server.waitReadable(2000), 1);
    ASSERT_EQ(server.receive(buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    ASSERT_EQ(server.sendAll("back", 4), 0);
    ASSERT_EQ(client.socket.receive(buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "back");

    server.close();
    const auto got = client.socket.receive(buffer, sizeof buffer);
    // After the server closes, receive gives 0 or a negative error. The error is negated before
    // passing it to peerGone.
    EXPECT_TRUE(got == 0 || peerGone(static_cast<int>(-got))) << got;
}

TEST(LocalPipe, FullPipeIsBusyAndMissingPipeIsNot) {
    const std::string name = uniquePipe("busy");
    StreamListener listener = StreamListener::listenLocalPipe(name, 0);
    std::vector<StreamSocket> filling;
    // Connects until the pipe reports busy, at most eight times. Each connection is kept in
    // filling so its instance stays occupied.
    for (int i = 0; i < 8; ++i) {
        ConnectResult c = connectLocalPipe(name);
        if (c.busy) break;
        ASSERT_TRUE(c.socket.valid()) << socketErrorText(c.error);
        filling.push_back(std::move(c.socket));
    }
    // With all instances taken, one more connect must be busy.
    EXPECT_TRUE(connectLocalPipe(name).busy);

    ConnectResult missing = connectLocalPipe(uniquePipe("missing"));
    EXPECT_FALSE(missing.socket.valid());
    EXPECT_FALSE(missing.busy);
    // An unknown pipe is neither valid nor busy and carries a nonzero error.
    EXPECT_NE(missing.error, 0);
}

TEST(LocalPipe, ShutdownWakesABlockedReader) {
    const std::string name = uniquePipe("wake");
    StreamListener listener = StreamListener::listenLocalPipe(name);
    ConnectResult client = connectLocalPipe(name);
    ASSERT_TRUE(client.socket.valid());
    StreamSocket server = listener.accept(2000);
    // Starts at 1, so a receive that never returned would fail the check.
    long long got = 1;
    std::thread reader([&] {
        char buffer[8];
        got = client.socket.receive(buffer, sizeof buffer);
    });
    // Gives the reader time to block in receive before the shutdown.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    client.socket.shutdownBoth();
    reader.join();
    EXPECT_LE(got, 0);
}

}  // namespace
}  // namespace lks::platform
