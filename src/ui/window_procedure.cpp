/*
 * Carries out the main thread's reaction to each posted window message. It starts the session on a
 * detached thread, saves the window position and quits when the program ends, and turns the close
 * button into stop requests for the session. A repaint message returns false, so the front end
 * draws it itself.
 */
#include "ui/window_procedure.h"

#include <fmt/format.h>
#include <thread>

#include "app/log.h"
#include "app/messages.h"
#include "app/parameter_file.h"
#include "app/parameters.h"
#include "app/run_state.h"
#include "app/session/session.h"
#include "app/session/subsystem_calls.h"
#include "app/time_format.h"
#include "app/version.h"

namespace lks::ui {

namespace {
void startSession() {
    // The session thread ends by posting; nothing joins it.
    std::jthread session([] { session::lf_startUpLKSP(); });
    session.detach();
}

// The position is read and saved before keepOnMonitor moves the window. The log is flushed before
// quit, so the closing time stamp reaches the disk.
void endProgram(FrontEnd& frontEnd) {
    const Rect position = frontEnd.normalPosition();
    setAndSave(params::MAIN_WINDOW_X, position.left);
    setAndSave(params::MAIN_WINDOW_Y, position.top);
    frontEnd.keepOnMonitor();
    logLine(utcTimeStampNow());
    flushLog();
    frontEnd.quit(runState().exitCode.load());
}

// The position server is stopped between setting closeRequested and setting endSession.
void closeButton() {
    showMessage(fmt::format("Close window button clicked, closing {} ...", kProgramName), false);
    runState().closeRequested = true;
    session::calls::stopPositionServer();
    runState().endSession = true;
    recordUserClosedIfUnset();
}
}  // namespace

bool handleWindowMessage(WindowMessage message, FrontEnd& frontEnd) {
    switch (message) {
        case WindowMessage::StartSession: startSession(); return true;
        case WindowMessage::EndProgram: endProgram(frontEnd); return true;
        case WindowMessage::Close: closeButton(); return true;
        case WindowMessage::RepaintMessageArea: return false;
    }
    return false;
}

}  // namespace lks::ui
