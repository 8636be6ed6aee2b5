/*
 * Ends a session on the session thread and decides whether another follows. closingSteps stops the
 * links and, on a system error, waits until the user closes or sets a new install path. It then
 * clears per-session data and parameters, and either counts down and resets the shared state for a
 * restart or lets the program end. Last, it posts StartSession or EndProgram to the main window.
 * lf_closingDown wraps it so that an exception still posts EndProgram.
 */
#include <chrono>
#include <thread>

#include "core/feed_clock.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/parameter_file.h"
#include "core/parameters.h"
#include "core/run_state.h"
#include "app/session/session.h"
#include "app/session/session_state.h"
#include "app/session/subsystem_calls.h"
#include "core/status.h"
#include "core/time_format.h"
#include "core/version.h"
#include "core/window_port.h"

namespace lks::session {

namespace {
void sleepOneSecond() { std::this_thread::sleep_for(std::chrono::seconds(1)); }

void closingSteps() {
    auto& run = runState();
    ExitReason reason = run.exitReason.load();
    logLine("Exiting: {}", exitReasonText(reason));
    calls::setFeedOpen(false);

    // The simulator session and the receivers stop first; the position server stops half a second
    // after them.
    calls::stopSimSession();
    calls::stopReceivers();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    calls::stopPositionServer();

    if (reason == ExitReason::SystemError) {
        // Until the user closes, or types the install path the error asked for (a restart).
        while (!run.userClosed.load() && run.exitReason.load() == ExitReason::SystemError)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // The reason is read again: a new install path changes it away from SystemError, and it is
        // then logged as the real reason.
        reason = run.exitReason.load();
        if (reason == ExitReason::SystemError) showMessage(fmt::format("User closed {}", kProgramName), true);
        else logLine("Exiting: {}", exitReasonText(reason));
    }
    calls::endStaticParking();
    calls::clearPerTypeTable();
    calls::removeFlightPlanFolder();

    // DESTINATION and BLOCK_CALLSIGN are cleared and saved, so neither carries into the next
    // session or run.
    setAndSave(params::DESTINATION, "");
    setAndSave(params::BLOCK_CALLSIGN, "");
    calls::logLiverySummary();
    calls::logUnmatchedAircraft();

    // restartPending set here makes the next lf_readDataFiles skip the version check.
    bool restart = exitReasonRestarts(reason);
    if (!restart) {
        run.restartPending = false;
        // A new flight does not restart: the message stays up for ten seconds before EndProgram is
        // posted.
        if (reason == ExitReason::NewFlight) {
            showMessage(fmt::format("New flight detected, {} will close, please restart manually ...", kProgramName),
                        true);
            std::this_thread::sleep_for(std::chrono::seconds(10));
        }
    } else {
        run.restartPending = true;
        clearMessageAndErrorLines();
        showMessage("Prepare for a restart ...", true);
        // Only a settings change keeps the scans; any other restart saves both scan flags off, so
        // the next start-up skips the airport scan.
        if (reason != ExitReason::NewSettings) {
            setAndSave(params::SCAN_LIVERIES, false);
            setAndSave(params::SCAN_AIRPORTS, false);
        }
        runRestartCountdown(run.restartDelay.load(), &sleepOneSecond);
        // The user may close the window during the countdown: the reset would
        // forget that, and the program would start again against their wish.
        // Start-up's own stop sets closeRequested as well, so only the user's
        // close counts here.
        if (run.userClosed.load()) {
            restart = false;
            run.restartPending = false;
        } else {
            resetSessionState();
        }
    }
    // restart is false again when the user closed during the countdown, so EndProgram is posted
    // then.
    postToMainWindow(restart ? WindowMessage::StartSession : WindowMessage::EndProgram);
    flushLog();
}
}  // namespace

void lf_closingDown() {
    try {
        closingSteps();
    } catch (const std::exception& e) {
        const std::string text = fmt::format("{} exception {}", "lf_closingDown", e.what());
        logLine(text);
        showMessage(text, false);
        // The window must still close.
        postToMainWindow(WindowMessage::EndProgram);
    }
}

void runRestartCountdown(int delaySeconds, void (*sleepOneSecondFn)()) {
    // A delay below 1 writes neither log lines nor messages. With 3 the user sees 3 seconds, 2
    // seconds and 1 second, with one sleepOneSecondFn call after each.
    if (delaySeconds < 1) return;
    logLine("Restarting after {} seconds", delaySeconds);
    logLine(std::string(48, '-'));
    for (int n = delaySeconds; n >= 1; --n) {
        showMessage(fmt::format("Restarting after {} second{}", n, n == 1 || n < 0 ? "" : "s"), false);
        sleepOneSecondFn();
    }
    logLine("Restart countdown finished");
}

void resetSessionState() {
    auto& run = runState();
    // feedTime goes back to 0 because lf_startLinks waits for it to turn non-zero to see that
    // traffic arrived.
    feedTime().store(0.0);
    calls::resetSimAndFeed();
    calls::resetTraffic();
    clearMessageAndErrorLines();
    resetMessageAge();
    status().reset();
    // The stop flags, exit reason and cycle counter return to their start values before
    // StartSession is posted.
    run.closeRequested = false;
    run.userClosed = false;
    run.endSession = false;
    run.exitReason = ExitReason::NotYetSet;
    run.cycleDue = false;
    run.cycleCount = 0;
    sessionState().paused = false;
    sessionState().parkingAdjustmentRequested = false;
    sessionState().parkingAdjustmentUnderWay = false;
}

}  // namespace lks::session
