/*
 * Builds one traffic receiver, QNH receiver, position server and watchdog for the process, each on
 * first use, and wraps the session's start-up, run-loop and closing-down steps around them. An
 * atomic flag that tells whether the traffic program runs locally gates every position and
 * sim-time send and is passed to both receivers at start.
 */
#include "feed/feed_link.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "core/feed_clock.h"
#include "core/log.h"
#include "core/run_state.h"
#include "core/status.h"
#include "core/window_port.h"

namespace lks::feed {

namespace {
std::atomic<bool> gRealTrafficLocal{false};
}

TrafficReceiver& trafficReceiver() {
    static TrafficReceiver receiver(reportQueue(), portFromEnvironment("LKS_TRAFFIC_PORT", kTrafficPort));
    return receiver;
}

QnhReceiver& qnhReceiver() {
    static QnhReceiver receiver(portFromEnvironment("LKS_QNH_PORT", kQnhPort));
    return receiver;
}

PositionServer& positionServer() {
    // The inner lambda runs once, during the first call, so resetFeedState is installed as the
    // reset handler before any caller gets the server.
    static PositionServer& server = [] () -> PositionServer& {
        static PositionServer s;
        s.setFeedResetHandler(resetFeedState);
        return s;
    }();
    return server;
}

FeedWatchdog& feedWatchdog() {
    static FeedWatchdog watchdog;
    return watchdog;
}

void setRealTrafficLocal(bool local) { gRealTrafficLocal.store(local); }
bool realTrafficLocal() { return gRealTrafficLocal.load(); }

void startPositionServer(const std::string& portText) {
    positionServer().start(portText);
}

bool waitForRealTraffic() {
    if (!realTrafficLocal() || !positionServer().listening()) return false;
    return positionServer().waitForRealTraffic();
}

void startQnhReceiver() { qnhReceiver().start(realTrafficLocal()); }
void startTrafficReceiver() { trafficReceiver().start(realTrafficLocal()); }

bool waitForFirstFeedTime() {
    // The wait is at most 150 polls of 100 ms, about 15 s. A feed time of 0 means no time stamp
    // has arrived yet, and a stop request ends the wait with false.
    for (int i = 0; i < 150 && static_cast<long long>(feedTime().load()) == 0; ++i) {
        if (lks::stopRequested()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (static_cast<long long>(feedTime().load()) != 0) return true;
    logLine("No traffic in this region?");
    return false;
}

void setReferencePosition(double latitude, double longitude) {
    trafficReceiver().setReferencePosition(latitude, longitude);
}

void sendPosition(const UserAircraftState& user) {
    if (realTrafficLocal()) positionServer().sendPosition(user);
}

void sendSimTime(double simTime) {
    if (realTrafficLocal()) positionServer().sendSimTime(simTime);
}

void runFeedWatchdog() { feedWatchdog().check(trafficReceiver().datagramCount(), qnhReceiver().datagramCount()); }

bool feedStreamStale() {
    const auto f = status().snapshot();
    return f.trafficReceiver == ReceiverState::Stale || f.qnhReceiver == ReceiverState::Stale;
}

void resetFeedState() {
    qnhReceiver().resetQnh();
    feedTime().store(0.0);
    trafficReceiver().seenCallsigns().clear();
    trafficReceiver().clearStop();
    qnhReceiver().clearStop();
    qnhReceiver().resetDatagramCount();
    feedWatchdog().reset();
    invalidateArea(kStatusArea);
}

void stopReceivers() {
    // The queue stops taking reports first. Both receivers are asked to stop before either is
    // joined, so they wind down together rather than one after the other.
    reportQueue().setFeedOpen(false);
    trafficReceiver().requestStop();
    qnhReceiver().requestStop();
    trafficReceiver().join();
    qnhReceiver().join();
}

void closePositionServer() { positionServer().close(); }

void setConnectionLostHandler(std::function<void()> handler) {
    positionServer().setConnectionLostHandler(std::move(handler));
}

}  // namespace lks::feed
