/*
 * Connects a session to its sources before the run loop: the simulator session, the user aircraft,
 * the position server, the feed wait, and the QNH and traffic receivers. Each interruptible stage
 * checks stopRequested and returns false, which startUpSteps treats as a close. pause lets the
 * timed waits end within one 20 ms slice of a stop.
 */
#include <chrono>
#include <thread>

#include "core/feed_clock.h"
#include "core/log.h"
#include "core/parameters.h"
#include "core/run_state.h"
#include "app/session/session.h"
#include "app/session/session_state.h"
#include "app/session/simulator_install.h"
#include "app/session/subsystem_calls.h"
#include "core/status.h"
#include "core/window_port.h"

namespace lks::session {

namespace {
void repaintStatus() { invalidateArea(kStatusArea); }

// Sleeps in short slices so a stop is seen at once; false when a stop came.
bool pause(std::chrono::milliseconds total) {
    const auto end = std::chrono::steady_clock::now() + total;
    while (std::chrono::steady_clock::now() < end) {
        if (stopRequested()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !stopRequested();
}
}  // namespace

bool lf_startLinks() {
    sessionState().realTrafficConnected = false;
    status().update([](StatusFields& s) { s.simConnected = false; });
    repaintStatus();
    status().update([](StatusFields& s) { s.realTrafficConnected = false; });
    repaintStatus();

    calls::prepareStaticParking();
    calls::prepareLiveryMatching();
    calls::prepareSimSession(
        simulatorMajorVersion(params::SIM_INSTALL_PATH.value(), params::P3D_VERSION.value()));
    repaintStatus();

    calls::startSimSessionThread();
    if (!calls::waitForUserAircraft()) return false;

    if (params::AUTO_RANGE.value()) calls::computeAutoRange();

    const bool local = sessionState().realTrafficLocal;
    // The position server runs only when the feed program is on this PC and AEROWINX is off;
    // otherwise the status shows noPositionServer.
    if (!local || params::AEROWINX.value()) {
        status().update([](StatusFields& s) { s.noPositionServer = true; });
        repaintStatus();
    } else {
        calls::startPositionServer(params::PORT_NUMBER.value());
    }
    if (stopRequested()) return false;

    status().update([](StatusFields& s) { s.realTrafficConnected = false; });
    repaintStatus();
    if (!params::AEROWINX.value()) {
        // The connected flag is set only after a successful wait; the sim time is sent either way.
        if (calls::waitForRealTraffic()) sessionState().realTrafficConnected = true;
        calls::sendSimTime();
    }
    if (stopRequested()) return false;

    // The feed stays closed here; lf_runLoop opens it just before the loop starts.
    calls::setFeedOpen(false);
    calls::startQnhReceiver();
    // Two seconds separate the QNH receiver from the traffic receiver.
    if (!pause(std::chrono::seconds(2))) return false;
    calls::startTrafficReceiver(local);
    calls::sendPosition();
    calls::takeReferencePosition();

    // Waits for the first traffic time in at most 150 slices of 100 ms, about 15 s; a feedTime
    // whose whole part is still 0 means nothing arrived.
    for (int i = 0; i < 150 && static_cast<long long>(feedTime().load()) == 0; ++i) {
        if (!pause(std::chrono::milliseconds(100))) return false;
    }
    // No traffic is no failure: the links still count as started.
    if (static_cast<long long>(feedTime().load()) == 0) logLine("No traffic in this region?");
    refreshTimeSlot();
    return true;
}

}  // namespace lks::session
