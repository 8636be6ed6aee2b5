/*
 * Runs a session's start-up on the session thread. It checks the program folder, reads parameters
 * and data files, and finds the simulator. It then scans liveries and airports and prepares
 * folders and the destination before starting the links and the run loop, then closes down. Stops
 * are checked between the long steps, and each leads through stopStartUp. lf_startUpLKSP catches
 * every exception, turns it into an error line and a SystemError end, and then runs lf_closingDown
 * as well.
 */
#include <filesystem>
#include <fmt/format.h>
#include <new>
#include <thread>

#include "core/file_utils.h"
#include "core/fixed_code.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/parameter_file.h"
#include "core/parameters.h"
#include "core/run_state.h"
#include "app/session/session.h"
#include "app/session/session_state.h"
#include "app/session/simulator_install.h"
#include "app/session/subsystem_calls.h"
#include "core/status.h"
#include "core/user_error.h"
#include "core/version.h"
#include "core/window_port.h"
#include "platform/known_folders.h"
#include "ui/controls.h"

namespace fs = std::filesystem;

namespace lks::session {

namespace {
constexpr uint16_t kInstallPathBox = ui::ids::kInstallPath;

void checkProgramFolder() {
    std::error_code ec;
    // The check is against the current directory: a missing docs folder is a user error, and any
    // other status failure is a filesystem error.
    const auto st = fs::status("docs", ec);
    if (ec && ec != std::errc::no_such_file_or_directory) throw fs::filesystem_error("status", fs::path("docs"), ec);
    if (!fs::is_directory(st))
        throw UserErrorException(99, fmt::format("{} must be run from the {} folder!", kProgramName, kProgramName));
}

void enableOptionControls() {
    if (auto* port = windowPort()) ui::enableControlsAfterDataStep(*port);
}

void finishProductionMode() {
    auto& run = runState();
    // Production mode ends after the data step with exit code 0, or 1 if stopping the position
    // server throws.
    run.exitCode = 0;
    // Production mode closes on the user's behalf: the program ends afterwards.
    run.userClosed = true;
    run.closeRequested = true;
    try {
        calls::stopPositionServer();
        run.endSession = true;
        recordUserClosedIfUnset();
    } catch (const std::exception& e) {
        logErrorLine("exception {}", e.what());
        run.exitCode = 1;
    }
}

void detectRealTraffic() {
    // Without an AppData folder the path is empty, and the check uses a relative path.
    const auto appData = platform::appDataFolder().value_or(fs::path{});
    std::error_code ec;
    const bool found = fs::exists(appData / "InsideSystems" / "RealTraffic.jar", ec);
    sessionState().realTrafficLocal = found;
    calls::setRealTrafficLocal(found);
    showMessage(fmt::format("RealTraffic {}detected at this PC", found ? "" : "not "), true);
    flushLog();
}

void countAddonAirportFiles() {
    auto count = [](const fs::path& folder) -> int32_t {
        std::error_code ec;
        // A missing folder counts as 0 files rather than failing.
        if (!fs::is_directory(folder, ec)) return 0;
        return static_cast<int32_t>(countFiles(folder));
    };
    const int32_t thirdParty = count(fs::path("airports") / "my_thirdparty");
    const int32_t orbx = count(fs::path("airports") / "my_ORBX");
    status().update([&](StatusFields& s) {
        s.thirdPartyAirports = thirdParty;
        s.simAddonAirports = orbx;
    });
    invalidateArea(kStatusArea);
}

void applyDestinationParameter() {
    const std::string destination = params::DESTINATION.value();
    if (destination.empty()) return;
    const IcaoCode code(destination);  // throws the FixedCode error for a bad text
    // The message appears only when applyDestination accepts the code.
    if (calls::applyDestination(code.str())) showMessage(fmt::format("New destination: {}", code.view()), true);
}

// Runs the steps up to the run loop; returns normally when the session is to close.
void startUpSteps() {
    checkProgramFolder();
    lf_readDataFiles();

    // The stock airports are the simulator's Scenery folder; a missing one is only reported.
    const fs::path stock = fs::path(params::SIM_INSTALL_PATH.value()) / "Scenery";
    sessionState().stockAirportsPath = stock;
    std::error_code ec;
    if (!fs::exists(stock, ec)) showMessage(fmt::format("Stock airports path does not exist: {}", stock.string()), true);

    const unsigned hw = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when unknown, and 2 workers are used then.
    sessionState().workerCount = hw == 0 ? 2 : static_cast<int>(hw);
    sessionState().workersRunning = 0;

    // A new version prepared or a closed window leaves no reference data to
    // build the livery index from: stop before touching the liveries.
    if (stopRequested()) return stopStartUp();
    calls::scanLiveries(static_cast<unsigned>(sessionState().workerCount));
    // A scan cut short by a close leaves no list to build the index from.
    if (stopRequested()) return stopStartUp();
    calls::processScannedLiveries();

    // The airport counts are zeroed in the status before the scan, and countAddonAirportFiles sets
    // them again after it.
    if (!stopRequested() && params::SCAN_AIRPORTS.value()) {
        status().update([](StatusFields& s) {
            s.simAddonAirports = 0;
            s.thirdPartyAirports = 0;
        });
        invalidateArea(kStatusArea);
        calls::scanSceneryAirports(sessionState().stockAirportsPath,
                                   static_cast<unsigned>(sessionState().workerCount));
    }
    if (stopRequested()) return stopStartUp();
    countAddonAirportFiles();
    if (stopRequested()) return stopStartUp();

    calls::createFlightPlanFolder();
    calls::readParkAirports();
    if (auto* port = windowPort()) {
        port->enableControl(ui::ids::kReread, true);
        port->setEditText(ui::ids::kDestination, params::DESTINATION.value());
        port->enableControl(ui::ids::kDestination, true);
    }
    applyDestinationParameter();
    if (auto* port = windowPort()) port->setTopmost(params::ALWAYS_ON_TOP.value());

    // A failed link start takes the same steps as stopStartUp but without its own closing down,
    // because lf_closingDown follows below.
    if (!lf_startLinks()) {
        auto& run = runState();
        run.closeRequested = true;
        calls::stopPositionServer();
        run.endSession = true;
        recordUserClosedIfUnset();
    } else {
        lf_runLoop();
    }
    flushLog();
    lf_closingDown();
}

void endWithSystemError(bool onlyIfNotEnding) {
    auto& run = runState();
    // With onlyIfNotEnding the end goes through requestSessionEnd; otherwise the flags are set
    // directly, overwriting any reason already set, with no restart delay.
    if (onlyIfNotEnding) {
        requestSessionEnd(ExitReason::SystemError, 0);
    } else {
        run.endSession = true;
        run.exitReason = ExitReason::SystemError;
        run.restartDelay = 0;
    }
}
}  // namespace

void stopStartUp() {
    auto& run = runState();
    run.closeRequested = true;
    calls::stopPositionServer();
    run.endSession = true;
    recordUserClosedIfUnset();
    flushLog();
    // stopStartUp runs the closing itself, so its callers return right after it.
    lf_closingDown();
}

void lf_readDataFiles() {
    loadParametersWithUpdate();
    invalidateArea(kStatusArea);
    flushLog();
    enableOptionControls();
    createWorkingFolders();

    calls::installDownloads();
    // The version check runs only on a fresh start, not after a restart; when it fails the data
    // step ends here.
    if (!runState().restartPending && !calls::runVersionCheck()) return;
    refreshTimeSlot();

    // Reference data is read once per process; the airport database is read again in each session.
    if (!sessionState().referenceDataRead) {
        if (!calls::readReferenceDatabase()) throw std::runtime_error("reading data files failed!");
        sessionState().referenceDataRead = true;
    }
    if (!calls::readAirportDatabase()) throw std::runtime_error("reading airports failed!");

    // The install path box mirrors SIM_INSTALL_PATH, and detection runs only when that is empty.
    params::ALL_INSTALL_PATH.set(params::SIM_INSTALL_PATH.value());
    if (auto* port = windowPort()) {
        port->enableControl(kInstallPathBox, true);
        port->setEditText(kInstallPathBox, params::ALL_INSTALL_PATH.value());
    }
    if (params::ALL_INSTALL_PATH.empty()) detectSimulatorInstallation();
    invalidateArea(kOptionsArea);

    // Production mode skips the feed detection and ends the session through finishProductionMode.
    if (runState().productionMode) {
        finishProductionMode();
        return;
    }
    detectRealTraffic();
}

void createWorkingFolders() {
    for (const char* folder :
         {"output", "output/info", "output/errors", "airports", "airports/learned", "airports/learned/stock",
          "airports/learned/simaddon", "airports/learned/thirdparty", "airports/my_ORBX", "airports/my_thirdparty",
          "input/my_regcodes"}) {
        // create_directories without an error code throws on failure, which lf_startUpLKSP shows
        // and ends as a system error.
        fs::create_directories(folder);
    }
    std::error_code ec;
    // The object id list is removed at each start; a missing file is no error.
    fs::remove(fs::path("output") / "info" / "ObjectIdList.txt", ec);
}

void lf_startUpLKSP() {
    try {
        startUpSteps();
        return;
    } catch (const UserErrorException& e) {
        // An empty what() shows Unknown exception; otherwise the user error's own error line is
        // shown.
        const std::string text = std::string(e.what()).empty() ? "Unknown exception" : e.errorLineText();
        showError(text);
        // A user error sets SystemError directly, so closingSteps waits for the user's close or a
        // new install path.
        endWithSystemError(false);
    } catch (const fmt::format_error& e) {
        showError(std::string("std::format error: ") + e.what());
        showError(e.what());
        endWithSystemError(true);
    } catch (const std::bad_alloc& e) {
        showError(e.what());
        endWithSystemError(true);
    } catch (const std::exception& e) {
        showError(e.what());
        endWithSystemError(true);
    } catch (...) {
        showError("Unknown exception");
        endWithSystemError(false);
    }
    // Only a caught exception reaches this point; the normal path closed down inside startUpSteps.
    flushLog();
    lf_closingDown();
}

}  // namespace lks::session
