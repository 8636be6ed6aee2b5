/*
 * Forwards each session step to one subsystem call, sometimes several in a fixed order, so the
 * session's start-up, link, run and closing code reach the subsystems only through these names.
 * Most functions pass their arguments and results through unchanged. The only state kept here is
 * function-local and lives for the whole process: the downloader handed to the file fetcher and
 * the flag that lets the version check run once. The static-parking and park-airport steps only
 * report themselves as pending.
 */
#include "app/session/subsystem_calls.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "airports/airport_db.h"
#include "airports/scenery_scan.h"
#include "airports/tblo_archive.h"
#include "feed/feed_link.h"
#include "liveries/livery_session.h"
#include "app/session/current_airport.h"
#include "app/session/livery_chooser.h"
#include "app/session/user_model_info.h"
#include "app/session/traffic_entry.h"
#include "sim/flight_plans.h"
#include "sim/sim_session.h"
#include "core/run_state.h"
#include "liveries/reference_db.h"
#include "app/session/pending.h"
#include "core/file_fetcher.h"
#include "update/download_fetcher.h"
#include "update/version_check.h"

namespace lks::session::calls {

void installDownloads() {
    // Static, so the pointer given to installFileFetcher stays valid after this returns; each call
    // installs the same object again.
    static update::DownloadFetcher fetcher;
    installFileFetcher(&fetcher);
}

bool runVersionCheck() {
    // Once per process: a restarted session reads what the first one fetched.
    static std::atomic<bool> checked{false};
    // exchange returns the previous value: the first caller sees false and runs the check, and
    // every later call returns true at once, whatever the first check returned.
    if (checked.exchange(true)) return true;
    return update::checkVersions();
}

bool readReferenceDatabase() { return gf_readReferenceDatabase(); }
bool readAirportDatabase() { return gf_readAirports(); }
// Only the lookup's success is used; the airport record itself is not kept here.
bool applyDestination(const std::string& icaoCode) { return findAirport(icaoCode) != nullptr; }

void scanLiveries(unsigned workers) { gf_scanLiveriesIfAsked(workers); }
void processScannedLiveries() { gf_processScannedLiveries(); }
void prepareLiveryMatching() {
    // Matching is prepared before the chooser is installed into the live traffic.
    gf_prepareLiveryMatching();
    installLiveryChooser();
    // When the feed connection is lost, every live aircraft is removed.
    feed::setConnectionLostHandler([] { traffic::removeAllLiveAircraft(); });
}
void logLiverySummary() { gf_logLiveryMatchingSummary(); }
void logUnmatchedAircraft() { gf_logNoLiveryMatchList(); }
void resetUnmatchedList() { gf_resetNoMatchListIfRequested(); }

void scanSceneryAirports(const std::filesystem::path& stockScenery, unsigned workers) {
    gf_scanSceneryAirports(referenceDb(), stockScenery, workers);
}
bool openArchiveFolder() { return lks::openArchiveFolder(); }
void readParkAirports() { pendingStep("park airports"); }
void prepareStaticParking() { pendingStep("static parking"); }
void startStaticParking() { pendingStep("static parking"); }
void updateStaticParking() { pendingStep("static parking"); }
void endStaticParking() { pendingStep("static parking"); }
void staticParkingHalfMinute() { pendingStep("static parking"); }

void prepareSimSession(int simMajorVersion) {
    installUserModelInfo();
    sim::prepareSimSession(simMajorVersion);
}
void startSimSessionThread() { sim::startSimSessionThread(); }
bool waitForUserAircraft() { return sim::waitForUserAircraft(); }
void stopSimSession() { sim::stopSimSession(); }
bool simRunning() { return sim::simRunning(); }
bool simLinkBroken() { return sim::simLinkBroken(); }
UserAircraftState userAircraft() { return sim::userAircraft(); }
// The simulator clock is converted to a double here, and sendSimTime below reuses this conversion.
double simTimeSeconds() { return static_cast<double>(sim::simTime()); }
void createFlightPlanFolder() { sim::gf_createFlightPlanFolder(); }
void removeFlightPlanFolder() { sim::gf_removeFlightPlanFolder(); }

void setRealTrafficLocal(bool local) { feed::setRealTrafficLocal(local); }
void startPositionServer(const std::string& port) { feed::startPositionServer(port); }
bool positionServerRunning() { return feed::positionServer().listening(); }
bool waitForRealTraffic() { return feed::waitForRealTraffic(); }
void stopPositionServer() { feed::closePositionServer(); }
void sendSimTime() { feed::sendSimTime(simTimeSeconds()); }
void sendPosition() { feed::sendPosition(userAircraft()); }
void setFeedOpen(bool open) { reportQueue().setFeedOpen(open); }
void startQnhReceiver() { feed::startQnhReceiver(); }
// The flag is ignored; the receiver is started the same way either way.
void startTrafficReceiver(bool) { feed::startTrafficReceiver(); }
void stopReceivers() { feed::stopReceivers(); }
void takeReferencePosition() {
    // A single snapshot is read, so the feed's reference position and the current airport come
    // from the same report.
    const UserAircraftState user = userAircraft();
    feed::setReferencePosition(user.latitude, user.longitude);
    updateCurrentAirport(user);
}
void runFeedWatchdog() { feed::runFeedWatchdog(); }
bool feedStreamStale() { return feed::feedStreamStale(); }

// applyAutoRange may also store and save RANGE; the receiver gets the same value it returns.
void computeAutoRange() { feed::trafficReceiver().setAutoRange(traffic::applyAutoRange()); }
void cycleStep() { traffic::cycleStep(); }
void secondStep() { traffic::secondStep(); }
void pausedStep() { traffic::pausedStep(); }
void liveTrafficHousekeeping() { traffic::liveTrafficHousekeeping(); }
void clearPerTypeTable() { traffic::clearPerTypeTable(); }
void resetTraffic() { traffic::resetLiveTraffic(); }
void resetSimAndFeed() {
    // The current airport is forgotten first, then the simulator session and the feed state are
    // reset.
    forgetCurrentAirport();
    sim::resetSimSession();
    feed::resetFeedState();
}

}  // namespace lks::session::calls
