/*
 * Carries out the main thread's part of each posted window message. Starting runs the session on a
 * detached thread. Ending the program saves the window position, logs a timestamp and quits with
 * the run state's exit code. The close button sets the run-state flags and stops the position
 * server.
 */
#include "app/session/window_messages.h"

#include <fmt/format.h>
#include <thread>

#include "core/log.h"
#include "core/messages.h"
#include "core/parameter_file.h"
#include "core/parameters.h"
#include "core/run_state.h"
#include "app/session/session.h"
#include "app/session/subsystem_calls.h"
#include "core/time_format.h"
#include "core/version.h"

namespace lks::session {

namespace {
void startSession() {
    // The session thread ends by posting; nothing joins it.
    std::jthread session([] { lf_startUpLKSP(); });
    session.detach();
}

void endProgram(ui::FrontEnd& frontEnd) {
    const Rect position = frontEnd.normalPosition();
    // The normal position is saved, so the window reopens at the same place.
    setAndSave(params::MAIN_WINDOW_X, position.left);
    setAndSave(params::MAIN_WINDOW_Y, position.top);
    frontEnd.keepOnMonitor();
    logLine(utcTimeStampNow());
    flushLog();
    // The exit code is whatever the run state holds at this moment.
    frontEnd.quit(runState().exitCode.load());
}

void closeButton() {
    showMessage(fmt::format("Close window button clicked, closing {} ...", kProgramName), false);
    // The flags are set before the position server stops, and endSession is set after it.
    runState().userClosed = true;
    runState().closeRequested = true;
    calls::stopPositionServer();
    runState().endSession = true;
    recordUserClosedIfUnset();
}
}  // namespace

bool handleWindowMessage(WindowMessage message, ui::FrontEnd& frontEnd) {
    switch (message) {
        case WindowMessage::StartSession: startSession(); return true;
        case WindowMessage::EndProgram: endProgram(frontEnd); return true;
        case WindowMessage::Close: closeButton(); return true;
        // Repaints are left to the front end, which is what a false return signals.
        case WindowMessage::RepaintMessageArea: return false;
    }
    return false;
}

}  // namespace lks::session
