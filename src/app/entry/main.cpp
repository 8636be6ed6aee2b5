// Process entry: single instance, log, command line, front end, first session.
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "core/command_line.h"
#include "core/log.h"
#include "core/parameter_file.h"
#include "core/parameters.h"
#include "core/run_state.h"
#include "core/version.h"
#include "core/window_port.h"
#include "app/session/window_messages.h"
#include "app/session/window_port_actions.h"
#include "platform/arguments.h"
#include "platform/known_folders.h"
#include "platform/single_instance.h"
#include "ui/front_end.h"
#ifdef LKS_WITH_WINDOW
#include "ui/window_front_end.h"
#endif

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    using namespace lks;
    const auto appData = platform::appDataFolder();
    // Without an AppData folder the user folder becomes a relative path named after the program;
    // the error is logged only once the log is open.
    const fs::path userFolder = appData ? *appData / kProgramName : fs::path(kProgramName);

    // This comes before the log or anything else is opened: when the lock is not obtained the
    // process returns -1 at once.
    const auto instance = platform::SingleInstanceLock::tryAcquire(userFolder, "LKSP_P3D$");
    if (!instance) return -1;

    try {
        openLog();
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }

    const CommandLine commandLine = parseCommandLine(platform::commandLineArguments(argc, argv));

    if (!appData) logErrorLine("Could not find the AppData path");
    try {
        // parameters.xml lives in this folder; failing to create it logs the error and ends the
        // process with 0.
        fs::create_directories(userFolder);
    } catch (const fs::filesystem_error& e) {
        logLine("Failed to create directory: {}", e.what());
        return 0;
    }
    // This is set before any parameter is loaded below.
    setParametersPath(userFolder / "parameters.xml");

    const bool positionRead = loadWindowPosition();
    std::unique_ptr<ui::FrontEnd> frontEnd;
#ifdef LKS_WITH_WINDOW
    // The window front end is tried only when the build has it, headless was not asked for, and a
    // window system exists; otherwise, or when it fails, the headless one is made.
    if (!commandLine.headless && ui::windowSystemAvailable())
        frontEnd = ui::makeWindowFrontEnd(params::MAIN_WINDOW_X.value(), params::MAIN_WINDOW_Y.value(),
                                          session::handleWindowMessage);
#endif
    if (!frontEnd) frontEnd = ui::makeHeadlessFrontEnd(session::handleWindowMessage);
    if (!frontEnd) {
        logErrorLine("initInstance failed");
        return 0;
    }
    // keepOnMonitor runs only when a saved window position was read.
    if (positionRead) frontEnd->keepOnMonitor();
    installWindowPort(frontEnd.get());
    session::installWindowActions();

    // The command-line production flag is copied into the run state before the first session reads
    // it in lf_readDataFiles.
    if (commandLine.production.value_or(false)) runState().productionMode = true;
    // The first session starts from the message loop: StartSession is queued before the loop runs.
    frontEnd->post(WindowMessage::StartSession);
    const int code = frontEnd->runMessageLoop();
    installWindowPort(nullptr);
    closeLog();
    // The session thread is detached and has posted its last message: end
    // without running static destructors under it.
    std::_Exit(code);
}
