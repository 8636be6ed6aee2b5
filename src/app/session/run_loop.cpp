/*
 * Drives a session's run loop: lf_runLoop paces passes about every 10 ms with RunPacer, and each
 * lf_runPass runs the per-pass step. Once per due cycle it also runs the bookkeeping and the work
 * keyed to cycleCount. Multiples of 5 send position and sim time, 15 runs the parking handshake
 * and stale-feed check, and 30 runs housekeeping. The loop ends when a pass returns false, which
 * happens only once a stop is requested.
 */
#include <thread>

#include "core/log.h"
#include "core/messages.h"
#include "core/parameters.h"
#include "core/run_state.h"
#include "app/session/run_pacer.h"
#include "app/session/session.h"
#include "app/session/session_state.h"
#include "app/session/subsystem_calls.h"
#include "core/status.h"
#include "core/tick.h"
#include "core/window_port.h"
#include "platform/shell.h"
#include "ui/controls.h"

namespace lks::session {

namespace {
constexpr uint16_t kCallsignToObjectButton = ui::ids::kCallsignList;

// The once-per-second bookkeeping every cycle does, whatever traffic there is.
void advanceCycle() {
    auto& run = runState();
    // cycleCount rises once per due cycle, and every modulo test in this file reads it.
    run.cycleCount.fetch_add(1);
    if (sessionState().autoRangeRequested.exchange(false) && params::AUTO_RANGE.value()) calls::computeAutoRange();
    ageMessages();
    refreshTimeSlot();
    // Once a second costs nothing and lets a user (or a test) follow the log live.
    flushLog();
}

void halfMinuteHousekeeping(int32_t cycle) {
    calls::resetUnmatchedList();
    if (params::AUTO_RANGE.value()) calls::computeAutoRange();
    // This runs only on multiples of 30, so %60 fires on every other call and %1200 on every
    // fortieth; at 86400 the count goes back to 0.
    if (cycle % 60 == 0) calls::staticParkingHalfMinute();
    if (cycle % 1200 == 0) calls::logUnmatchedAircraft();
    if (cycle % 86400 == 0) {
        runState().cycleCount = 0;
        calls::logLiverySummary();
        calls::clearPerTypeTable();
    }
    flushLog();
}

void parkingAdjustmentHandshake() {
    auto& st = sessionState();
    if (!st.parkingAdjustmentRequested) return;
    // Two-step: the first 15-cycle check freezes the parking controls and marks the adjustment
    // under way. The next check unfreezes them and clears the request. The adjustment thus has 15
    // cycles, while updateStaticParking holds off.
    if (!st.parkingAdjustmentUnderWay) {
        if (auto* port = windowPort()) ui::freezeParkingControls(*port, true);
        st.parkingAdjustmentUnderWay = true;
        return;
    }
    st.parkingAdjustmentUnderWay = false;
    if (auto* port = windowPort()) ui::freezeParkingControls(*port, false);
    clearErrorLine();
    flushLog();
    st.parkingAdjustmentRequested = false;
}
}  // namespace

bool lf_runPass() {
    if (!calls::simRunning() || calls::simLinkBroken()) {
        calls::pausedStep();
        return !stopRequested();
    }
    calls::cycleStep();
    // exchange consumes the flag, so a due cycle's work runs once.
    if (!runState().cycleDue.exchange(false)) return true;

    advanceCycle();
    calls::secondStep();
    if (stopRequested()) return false;

    const int32_t cycle = runState().cycleCount.load();
    // The 16, 59 and 61 tasks run only on cycles that are not multiples of 5: cycles 16, 32, 48
    // and 64 refresh parking, but 80 does not.
    if (cycle % 5 != 0) {
        if (cycle % 16 == 0 && !sessionState().parkingAdjustmentUnderWay) calls::updateStaticParking();
        if (cycle % 59 == 0) calls::runFeedWatchdog();
        if (cycle % 61 == 0) calls::liveTrafficHousekeeping();
        return true;
    }
    calls::takeReferencePosition();
    calls::sendSimTime();
    // This point is reached only on multiples of 5, and 15 and 30 narrow it further.
    if (cycle % 15 != 0) return true;
    parkingAdjustmentHandshake();
    if (calls::feedStreamStale()) calls::runFeedWatchdog();
    if (cycle % 30 == 0) halfMinuteHousekeeping(cycle);
    return true;
}

void lf_runLoop() {
    calls::startStaticParking();
    calls::runFeedWatchdog();
    runState().cycleCount = 0;
    refreshTimeSlot();
    calls::setFeedOpen(true);
    if (auto* port = windowPort()) port->enableControl(kCallsignToObjectButton, true);

    // The timer resolution is ended after the loop only if it was raised.
    const bool resolutionRaised = platform::beginTimerResolution(1);
    RunPacer pacer(RunPacer::Clock::now());
    while (true) {
        if (auto until = pacer.sleepUntil(RunPacer::Clock::now())) std::this_thread::sleep_until(*until);
        // cycleDue is read before the pass; when it is set, the next deadline is based on now
        // rather than on the old deadline.
        pacer.passStarts(RunPacer::Clock::now(), runState().cycleDue.load());
        if (!lf_runPass()) break;
    }
    if (resolutionRaised) platform::endTimerResolution(1);
}

}  // namespace lks::session
