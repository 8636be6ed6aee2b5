/*
 * Runs a TCP listener for one client, sends it the user's position and sim time as text lines, and
 * reads its version answer. socketMutex_ guards the listener, the client socket and backlog_, and
 * each wait is cut into slices of at most kWaitSliceMs so the lock is held only briefly.
 * clientConnected_ and lostPending_ are atomics read outside the lock. A send that fails or backs
 * up drops the client and sets lostPending_, and the next sendPosition turns that into
 * connectionLost. start must succeed before any wait or send finds a listener.
 */
#include "feed/position_server.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/feed_clock.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "core/status.h"
#include "core/time_format.h"
#include "core/version.h"
#include "core/window_port.h"

namespace lks {

namespace {

constexpr double kDegToRad = 0.017453292519943295;

// A whole number that never prints as "-0" and never as exponent notation.
double whole(double value) {
    // NaN and infinity become 0. Rounding -0.3 gives -0.0, which equals 0.0, so +0.0 is returned
    // and "0" is printed.
    if (!std::isfinite(value)) return 0.0;
    const double r = std::round(value);
    return r == 0.0 ? 0.0 : r;
}

double finite(double value) { return std::isfinite(value) ? value : 0.0; }

std::string feedClockText() { return clockTimeOf(static_cast<long long>(feedOrSystemTime())); }

void markConnected(bool connected) {
    status().update([&](StatusFields& f) { f.realTrafficConnected = connected; });
    invalidateArea(kStatusArea);
}

void setEditionText(std::string text) {
    status().update([&](StatusFields& f) { f.editionText = std::move(text); });
    invalidateArea(kStatusArea);
}

}  // namespace

std::string formatPositionLine(const UserAircraftState& u) {
    // Pitch and bank are radians times 100000, so 0.012345 gives 1234.5, which rounds to 1235.
    // Altitude and ground speed are scaled by 1000, heading stays in radians, and latitude and
    // longitude are converted from degrees, so 45° prints as 0.785398.
    return fmt::format("Qs121={:.0f};{:.0f};{:.6f};{:.0f};{:.0f};{:.6f};{:.6f}\r\n", whole(u.pitch * 100000.0),
                       whole(u.bank * 100000.0), finite(u.heading), whole(u.altitude * 1000.0),
                       whole(u.groundSpeed * 1000.0), finite(u.latitude * kDegToRad),
                       finite(u.longitude * kDegToRad));
}

std::string formatSimTimeLine(double simTime) {
    // Seconds become rounded milliseconds: 12.3456 gives "Qs123=12346".
    return fmt::format("Qs123={}\r\n", static_cast<long long>(std::llround(simTime * 1000.0)));
}

PositionServer::~PositionServer() {
    std::lock_guard lock(socketMutex_);
    client_.close();
    listener_.close();
}

void PositionServer::start(const std::string& portText) {
    std::lock_guard lock(socketMutex_);
    // Earlier sockets are closed first, so a second start replaces the first. On any throw
    // listener_ stays closed, because it is assigned only at the end.
    client_.close();
    listener_.close();
    clientConnected_.store(false);
    uint16_t port = 0;
    if (int rc = net::resolvePassivePort(portText, port); rc != 0)
        throw std::runtime_error(fmt::format("getaddrinfo failed with error {}", rc));
    net::Socket s = net::openTcpSocket();
    if (!s.valid()) throw std::runtime_error("socket failed with error " + net::socketErrorText(net::lastSocketError()));
    if (!net::setBlocking(s, true))
        throw std::runtime_error("ioctlsocket failed with error " + net::socketErrorText(net::lastSocketError()));
    if (!net::setReuseAddress(s)) throw std::runtime_error("setsockopt(SO_REUSEADDR) failed");
    if (!net::listenOn(s, loopbackOnly_, port))
        throw std::runtime_error("Bind failed at port " + portText + " with error " +
                                 net::socketErrorText(net::lastSocketError()));
    if (!net::startListening(s))
        throw std::runtime_error("listen failed with error " + net::socketErrorText(net::lastSocketError()));
    port_.store(net::localPort(s));
    listener_ = std::move(s);
}

bool PositionServer::listening() const {
    std::lock_guard lock(socketMutex_);
    return listener_.valid();
}

bool PositionServer::waitForClient(int timeoutMs) {
    // This returns false when a client is already connected, so callers check clientConnected
    // first.
    if (clientConnected_.load()) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            // Slices keep the lock short, so closing down never waits behind a wait.
            std::lock_guard lock(socketMutex_);
            if (!listener_.valid()) return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // The remaining time is clamped to the range 0..kWaitSliceMs. A timeout of 0 gives one
            // poll that does not wait, after which the deadline has passed.
            const int slice = static_cast<int>(std::clamp<long long>(left.count(), 0, kWaitSliceMs));
            const int ready = net::waitReadable(listener_, slice);
            if (ready < 0) return false;
            if (ready > 0) {
                net::Socket client = net::acceptClient(listener_);
                if (!client.valid()) return false;
                if (!net::setNoDelay(client)) {
                    // Only latency suffers; the connection itself is good, so it is kept.
                    logLineUnlessStopping("waitForClient interrupted: {}",
                                          fmt::format("{} setsockopt failed with error {}", feedClockText(),
                                                      net::socketErrorText(net::lastSocketError())));
                }
                client_ = std::move(client);
                // The backlog is cleared so bytes queued for the old client never reach the new
                // one.
                backlog_.clear();
                clientConnected_.store(true);
                return true;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
}

std::string PositionServer::receiveText(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard lock(socketMutex_);
            if (!client_.valid()) return {};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            const int slice = static_cast<int>(std::clamp<long long>(left.count(), 0, kWaitSliceMs));
            const int ready = net::waitReadable(client_, slice);
            if (ready < 0) {
                logLineUnlessStopping("receive: {}", net::socketErrorText(net::lastSocketError()));
                return {};
            }
            if (ready > 0) {
                std::string buffer(kBufferSize, '\0');
                const long n = net::receiveSome(client_, buffer.data(), buffer.size());
                if (n < 0) {
                    logLineUnlessStopping("receive: {}", net::socketErrorText(net::lastSocketError()));
                    return {};
                }
                // A read that fills the whole buffer is rejected, so only answers shorter than
                // kBufferSize come back.
                if (static_cast<std::size_t>(n) >= kBufferSize) {
                    logLineUnlessStopping("receive: buffer overrun: {}", n);
                    return {};
                }
                buffer.resize(static_cast<std::size_t>(n));
                return buffer;
            }
        }
        // A timeout, a stop request and every failure all return an empty string, which
        // processRTVersion reports as "no version".
        if (std::chrono::steady_clock::now() >= deadline || lks::stopRequested()) return {};
    }
}

// Both callers hold socketMutex_ when they call this.
void PositionServer::dropClient() {
    clientConnected_.store(false);
    client_.close();
    backlog_.clear();
}

bool PositionServer::sendText(std::string_view text) {
    std::unique_lock lock(socketMutex_);
    if (!client_.valid()) return false;
    // A send that waits would hold the tick and, through the lock, closing down.
    backlog_.append(text);
    // Bytes not taken stay in backlog_ for the next call. Once more than kMaxBacklogBytes are
    // left, the client is dropped.
    const long sent = net::sendWithoutWaiting(client_, backlog_);
    std::string failure;
    if (sent < 0) {
        failure = net::socketErrorText(net::lastSocketError());
    } else {
        backlog_.erase(0, static_cast<std::size_t>(sent));
        if (backlog_.size() > kMaxBacklogBytes)
            failure = fmt::format("{} bytes not taken, RealTraffic does not read", backlog_.size());
    }
    if (failure.empty()) return true;
    dropClient();
    // The flag lets a later sendPosition run connectionLost even when the failure came from
    // sendSimTime. The lock is released before logging.
    lostPending_.store(true);
    lock.unlock();
    logLineUnlessStopping("sendDataPacket to RealTraffic failed: {}", failure);
    logLineUnlessStopping("RealTraffic client socket closed");
    return false;
}

bool PositionServer::waitForRealTraffic() {
    showMessage(fmt::format("Waiting for RealTraffic to connect to {} ...", kProgramName), true);
    flushLog();
    if (onFeedReset_) onFeedReset_();
    bool connected = false;
    // Each pass waits one slice, so a stop request or a closed listener ends the loop within
    // kWaitSliceMs.
    while (!connected && !lks::stopRequested() && listening()) {
        if (!clientConnected() && !waitForClient(kWaitSliceMs)) continue;
        // A client whose version request cannot be sent is gone already: wait for the next.
        if (!sendText("Qs999=version\r\n")) {
            // This loop handles the loss itself, so the pending flag is cleared to stop a later
            // connectionLost.
            lostPending_.store(false);
            continue;
        }
        connected = true;
    }
    if (connected) {
        processRTVersion(receiveText(kVersionTimeoutMs));
        markConnected(true);
        logLine("RealTraffic connected");
    }
    invalidateArea(kStatusArea);
    return connected;
}

void PositionServer::processRTVersion(std::string_view answer) {
    if (answer.empty()) {
        showMessage("No RealTraffic version received?", true);
        return;
    }
    try {
        const auto json = nlohmann::json::parse(answer);
        if (!json.is_object()) {
            setEditionText({});
            return;
        }
        // A missing level counts as 0, so "stnd" is used unless level is 2. A field of the wrong
        // type throws, and the catch clears the edition.
        const int level = json.value("level", 0);
        const std::string version = json.value("version", std::string());
        const std::string edition = fmt::format("RT {} edition: {}", version, level == 2 ? "prof" : "stnd");
        setEditionText(edition);
        logLine("RealTraffic version: {}", edition);
    } catch (const std::exception& e) {
        setEditionText({});
        logLine("{}: JSON parse failed: {}", "lf_processRTVersion", e.what());
    }
}

void PositionServer::sendPosition(const UserAircraftState& user) {
    if (!user.positionKnown() || !listening()) return;
    if (!clientConnected()) {
        // A loss the time line noticed first still gets its removal and feed reset.
        if (lostPending_.exchange(false)) {
            connectionLost();
            return;
        }
        // Once an exit reason is set, no reconnect is tried.
        if (runState().exitReason.load() != ExitReason::NotYetSet) return;
        // A timeout of 0 polls once, so the tick never blocks here.
        if (waitForClient(0)) {
            markConnected(true);
            showMessage(fmt::format("{} RealTraffic re-connected", feedClockText()), true);
        }
        return;  // no position in the pass that found the client back
    }
    if (sendText(formatPositionLine(user))) return;
    // connectionLost runs right here, so the pending flag is cleared to keep it from running a
    // second time.
    lostPending_.store(false);
    connectionLost();
}

void PositionServer::connectionLost() {
    markConnected(false);
    // The removal handler is skipped while stopping, but the feed reset still runs.
    if (!lks::stopRequested() && onLost_) onLost_();
    if (onFeedReset_) onFeedReset_();
    showMessage(fmt::format("{} RealTraffic gone? Wait for RealTraffic to re-connect ...", feedClockText()), true);
}

void PositionServer::sendSimTime(double simTime) {
    if (!clientConnected() || simTime < 1.0) return;
    sendText(formatSimTimeLine(simTime));
}

void PositionServer::close() {
    std::lock_guard lock(socketMutex_);
    // Without waiting: a client that does not read must not hold the end of the program.
    if (clientConnected_.load() && client_.valid()) net::sendWithoutWaiting(client_, backlog_ + "exit\r\n");
    dropClient();
    lostPending_.store(false);
    listener_.close();
}

}  // namespace lks
