#pragma once
// The simulator side of RealTraffic's position link: a TCP server RealTraffic
// connects to; we ask its version and send the user position and sim time.
// Nothing here blocks the traffic tick: the accept after a lost connection
// is a zero time-out poll, start-up waits in short slices.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "core/user_aircraft.h"
#include "platform/net.h"

namespace lks {

// "Qs121=..." with every value a whole number or fixed-point, never exponent notation.
std::string formatPositionLine(const UserAircraftState& user);
// "Qs123={}\r\n" with the time in milliseconds.
std::string formatSimTimeLine(double simTime);

class PositionServer {
public:
    static constexpr std::size_t kBufferSize = 16384;
    static constexpr int kVersionTimeoutMs = 3000;
    static constexpr int kWaitSliceMs = 100;
    // What a client that stops reading may leave unsent beyond the sockets' own
    // buffers (about two minutes of lines) before it counts as lost.
    static constexpr std::size_t kMaxBacklogBytes = 8192;

    // The passive address of every local interface; tests may keep it on 127.0.0.1.
    explicit PositionServer(bool loopbackOnly = false) : loopbackOnly_(loopbackOnly) {}
    ~PositionServer();
    PositionServer(const PositionServer&) = delete;
    PositionServer& operator=(const PositionServer&) = delete;

    // Listens on the port text; throws std::runtime_error with the set-up failure.
    void start(const std::string& portText);
    bool listening() const;
    uint16_t port() const { return port_.load(); }
    bool clientConnected() const { return clientConnected_.load(); }

    // Accepts a waiting client within timeoutMs (0: only look). False when none
    // came, when one is already connected, or on failure.
    bool waitForClient(int timeoutMs);
    // One receive, waiting at most timeoutMs; empty on error, time-out, close or overrun.
    std::string receiveText(int timeoutMs);
    // Queues the text behind what the client has not yet taken and sends what
    // the socket takes now, never waiting. A failure, or a client that leaves
    // more than kMaxBacklogBytes unread, drops the client.
    bool sendText(std::string_view text);

    // Start-up: wait for RealTraffic in slices until it connects or the session ends,
    // ask its version. Returns whether RealTraffic is connected.
    bool waitForRealTraffic();
    // The version answer: sets the window's edition text.
    void processRTVersion(std::string_view answer);
    // Once per second from the tick step: the position, or a look for a returning client.
    void sendPosition(const UserAircraftState& user);
    void sendSimTime(double simTime);
    // "exit" to a connected client, then both sockets closed. Harmless to repeat.
    void close();

    // Live traffic's removal of every live aircraft, run when RealTraffic is lost.
    void setConnectionLostHandler(std::function<void()> handler) { onLost_ = std::move(handler); }
    // The feed reset that follows a lost connection and precedes the wait at start-up.
    void setFeedResetHandler(std::function<void()> handler) { onFeedReset_ = std::move(handler); }

private:
    void dropClient();  // under the socket lock
    void connectionLost();

    bool loopbackOnly_;
    mutable std::mutex socketMutex_;  // the sockets are used by the tick, the run loop and closing down
    net::Socket listener_;
    net::Socket client_;
    std::string backlog_;  // sent to the client, not yet taken by its socket
    std::atomic<bool> clientConnected_{false};
    std::atomic<bool> lostPending_{false};  // a send failed; the loss is not yet handled
    std::atomic<uint16_t> port_{0};
    std::function<void()> onLost_;
    std::function<void()> onFeedReset_;
};

}  // namespace lks
