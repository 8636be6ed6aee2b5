/*
 * Checks the socket layer: socketErrorText renders a numeric code with its text, winsockCodeOf
 * folds errno values onto the Winsock-style codes the rest of the program compares against, and a
 * real UDP socket pair on the loopback shows how receiveDatagram reports cut datagrams and
 * timeouts. The UDP tests open, bind and time out their sockets before any send or receive, so a
 * failing receive returns instead of hanging.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/net.h"

namespace lks::net {
namespace {

TEST(SocketErrorText, KnownAndUnknownCodes) {
    // Each text is the code, a space, then its description. A code with no entry, such as 10000,
    // still keeps its number in front of the generic text.
    EXPECT_EQ(socketErrorText(10061), "10061 Connection refused");
    EXPECT_EQ(socketErrorText(10040), "10040 Messenger too long");
    EXPECT_EQ(socketErrorText(11004), "11004 No host data of that type was found");
    EXPECT_EQ(socketErrorText(10000), "10000 Unknown errror code");
}

// The receive loop ignores exactly these, so the mapping must land on them.
TEST(SocketErrorText, ErrnoMapsOntoWinsockCodes) {
    EXPECT_EQ(winsockCodeOf(EINTR), kInterrupted);
    EXPECT_EQ(winsockCodeOf(EAGAIN), kWouldBlock);
    EXPECT_EQ(winsockCodeOf(ETIMEDOUT), kTimedOut);
    // ECONNREFUSED lands on 10061, the code the first test renders as "Connection refused".
    EXPECT_EQ(winsockCodeOf(ECONNREFUSED), 10061);
    EXPECT_EQ(winsockCodeOf(EADDRINUSE), 10048);
}

TEST(UdpSocket, ReportsTheFullLengthOfACutDatagram) {
    Socket rx = openUdpSocket();
    // Port 0 lets the system choose a free port; localPort reads it back for the sender.
    ASSERT_TRUE(bindIPv4(rx, true, 0));
    // The 1000 ms receive timeout keeps the test from blocking for good if the datagram never
    // arrives.
    ASSERT_TRUE(setReceiveTimeout(rx, 1000));
    Socket tx = openUdpSocket();
    const std::string big(20000, 'x');
    ASSERT_EQ(sendDatagram(tx, "127.0.0.1", localPort(rx), big), 20000);
    char buffer[100];
    // The buffer holds only 100 bytes, yet the result is 20000. The caller learns the datagram was
    // cut by comparing the result with the buffer size.
    EXPECT_EQ(receiveDatagram(rx, buffer, sizeof buffer), 20000);
}

TEST(UdpSocket, ReceiveTimeOutIsAnIgnorableCode) {
    Socket rx = openUdpSocket();
    ASSERT_TRUE(bindIPv4(rx, true, 0));
    ASSERT_TRUE(setReceiveTimeout(rx, 50));
    char buffer[16];
    // Nothing is ever sent, so the receive waits its 50 ms and fails with -1.
    EXPECT_EQ(receiveDatagram(rx, buffer, sizeof buffer), -1);
    const int code = lastSocketError();
    // Either code is accepted because platforms report an expired receive timeout differently:
    // POSIX systems give EAGAIN, Windows gives a timed-out error.
    EXPECT_TRUE(code == kWouldBlock || code == kTimedOut) << code;
}

}  // namespace
}  // namespace lks::net
