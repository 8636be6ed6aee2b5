#include "sim/sim_session.h"

#include "core/feed_clock.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "core/status.h"
#include "core/time_format.h"
#include "core/user_error.h"
#include "core/window_port.h"
#include "sim/sim_declarations.h"
#include "sim/sim_dispatch.h"
#include "sim/sim_state.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <thread>

namespace lks::sim {

using namespace std::chrono_literals;

SimState& simState() {
    static SimState state;
    return state;
}

namespace {
// How long one attempt to reach a simulator over TCP may take.
constexpr int kConnectTimeoutMs = 3000;
}  // namespace

SimEventList& simEvents() {
    static SimEventList list;
    return list;
}

void requestErrorStep() {
    showMessage("SimConnect request error", true);
    simState().simLinkBroken = true;
    if (!stopRequested()) requestSessionEnd(ExitReason::SimconnectError, 9);
}

void simulatorGoneStep() {
    simState().simRunning = false;
    status().update([](StatusFields& f) { f.simConnected = false; });
    invalidateArea(kStatusArea);
    if (!stopRequested()) {
        logLine("{} Flight Simulator no longer connected, {} will stop ...", clockTimeOf(static_cast<long long>(feedOrSystemTime())),
                kProgramName);
        requestSessionEnd(ExitReason::SimWasClosed, 0);
    }
}

namespace {

void userErrorStep() {
    simState().simRunning = false;
    status().update([](StatusFields& f) { f.simConnected = false; });
    invalidateArea(kStatusArea);
    if (!stopRequested()) requestSessionEnd(ExitReason::SystemError, 0);
}

void closeHandle() {
    SimState& s = simState();
    sc::HANDLE h;
    {
        std::lock_guard lock(s.commandMutex);
        h = s.simHandle;
        s.simHandle = nullptr;
    }
    if (!h) return;
    if (sc::failed(sc::SimConnect_Close(h))) logErrorLine("Closing SimConnect failed?!");
    else logLine("SimConnect closed ok");
}

// Connects and declares; false when a stop came first.
bool connect(std::stop_token stop) {
    SimState& s = simState();
    bool first = true;
    while (!stop.stop_requested() && !stopRequested()) {
        if (first) {
            first = false;
            logLine(" ");
            std::string text = fmt::format("Waiting for Prepar3Dv{} ...", s.simVersion.load());
            status().update([&](StatusFields& f) { f.simText = text; });
            invalidateArea(kStatusArea);
            showMessage(text, false);
        }
        closeHandle();
        s.quitReceived = false;
        sc::HANDLE h = nullptr;
        auto cancelled = [&] { return stop.stop_requested() || stopRequested(); };
        if (!sc::failed(sc::openCancellable(&h, kProgramName, nullptr, 0, &s.wake, 0, kConnectTimeoutMs, cancelled)) &&
            h) {
            {
                std::lock_guard lock(s.commandMutex);
                s.simHandle = h;
            }
            const std::string peer = sc::peerAddress(h);
            s.simulatorRemote = !peer.empty() && !s.isLocalAddress(peer);
            if (!sc::failed(declareEverything(h))) return true;
            logErrorLine("SimConnect declarations failed, connecting again");
            continue;
        }
        s.wake.waitFor(100ms);
    }
    return false;
}

void simClientThread(std::stop_token stop) {
    SimState& s = simState();
    // A stop must wake the thread wherever it waits.
    std::stop_callback wakeOnStop(stop, [&s] { s.wake.set(); });
    try {
        if (connect(stop)) {
            // Every message the connection queues, its end and a stop signal
            // the event: sleep until one of them instead of polling. The time-out
            // only bounds the sleep should a signal ever be lost.
            while (!stop.stop_requested()) {
                ++s.dispatchPasses;
                dispatchOnce(s.simHandle);
                s.wake.waitFor(1000ms);
            }
        }
    } catch (const UserErrorException& e) {
        // The simulator refused us: the user must be able to read why, so the
        // message stays until they close the window, as with every user error.
        showError(e.errorLineText());
        userErrorStep();
    } catch (const std::exception& e) {
        logErrorLine("SimClient exception: {}", e.what());
        showError(fmt::format("SimClient exception: {}", e.what()));
        simulatorGoneStep();
    } catch (...) {
        showError("SimClient exception: Unknown exception");
        simulatorGoneStep();
    }
    closeHandle();
    // Without a connection the simulator counts as not running, whatever it said last.
    s.simRunning = false;
}

}  // namespace

void prepareSimSession(int simVersion) {
    SimState& s = simState();
    s.simVersion = simVersion;
    {
        std::lock_guard lock(s.commandMutex);
        s.queue.reserve(256);
    }
    s.positionsBack.reserve(256);
    s.simLinkBroken = false;
    s.simulatorRemote = false;
    s.remotePlansLogged = false;
}

void startSimSessionThread() {
    SimState& s = simState();
    // A process that ends without closing down must not destroy what the
    // thread still uses: the thread is stopped before the statics made up to now go.
    static const bool stopAtExit = [] { return std::atexit([] { stopSimSession(); }) == 0; }();
    (void)stopAtExit;
    std::lock_guard lock(s.threadMutex);
    if (s.thread.joinable()) {
        s.thread.request_stop();
        s.thread.join();
    }
    s.thread = std::jthread(simClientThread);
}

void stopSimSession() {
    SimState& s = simState();
    std::lock_guard lock(s.threadMutex);
    if (s.thread.joinable() && s.thread.get_id() == std::this_thread::get_id()) {
        // The process ends from the thread itself: it leaves its loop on its own.
        s.thread.request_stop();
        return;
    }
    if (s.thread.joinable()) {
        s.thread.request_stop();
        s.thread.join();
    }
}

void resetSimSession() {
    SimState& s = simState();
    {
        std::lock_guard lock(s.commandMutex);
        s.queue.clear();
        s.user = UserAircraftState{};
        s.userInfo = UserInfo{};
    }
    s.positionsBack.clear();
    s.previousLatitude = s.previousLongitude = 0.0;
    s.userObjectId = kInitialUserObjectId;
    s.simRunning = false;
    s.simTime = 0;
    s.flightLoadedMark = false;
    simEvents().clear();
}

bool waitForUserAircraft() {
    SimState& s = simState();
    while (!(s.simRunning && !s.simLinkBroken)) {
        if (stopRequested()) return false;
        std::this_thread::sleep_for(100ms);
    }
    if (stopRequested()) return false;
    subscribeUserOnGround();
    for (;;) {
        if (stopRequested()) return false;
        UserAircraftState user = requestUserPosition();
        if (user.groundState != GroundState::Unknown && user.positionKnown()) break;
        std::this_thread::sleep_for(500ms);
    }
    if (stopRequested()) return false;
    requestUserTitleAndModel();
    for (;;) {
        if (stopRequested()) return false;
        if (userAircraft().positionKnown()) return true;
        std::this_thread::sleep_for(200ms);
    }
}

bool simRunning() { return simState().simRunning; }
bool simLinkBroken() { return simState().simLinkBroken; }
int64_t simTime() { return simState().simTime; }
uint32_t userObjectId() { return simState().userObjectId; }

UserAircraftState userAircraft() {
    std::lock_guard lock(simState().commandMutex);
    return simState().user;
}

std::string userTitle() {
    std::lock_guard lock(simState().commandMutex);
    return simState().userInfo.title;
}

std::string userModel() {
    std::lock_guard lock(simState().commandMutex);
    return simState().userInfo.model;
}

bool userHalfWingSpan(double& nauticalMiles) {
    std::lock_guard lock(simState().commandMutex);
    nauticalMiles = simState().userInfo.halfWingSpan;
    return simState().userInfo.halfWingSpanKnown;
}

int userCategory() {
    std::lock_guard lock(simState().commandMutex);
    return simState().userInfo.category;
}

bool takeFlightLoadedMark() { return simState().flightLoadedMark.exchange(false); }

}  // namespace lks::sim
