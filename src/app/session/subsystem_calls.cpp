#include "app/session/subsystem_calls.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "airports/airport_db.h"
#include "airports/park_airport.h"
#include "airports/scenery_scan.h"
#include "airports/tblo_archive.h"
#include "core/status.h"
#include "feed/feed_link.h"
#include "liveries/livery_session.h"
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
    static update::DownloadFetcher fetcher;
    installFileFetcher(&fetcher);
}

bool runVersionCheck() {
    // Once per process: a restarted session reads what the first one fetched.
    static std::atomic<bool> checked{false};
    if (checked.exchange(true)) return true;
    return update::checkVersions();
}

bool readReferenceDatabase() { return gf_readReferenceDatabase(); }
bool readAirportDatabase() { return gf_readAirports(); }
bool applyDestination(const std::string& icaoCode) { return findAirport(icaoCode) != nullptr; }

void scanLiveries(unsigned workers) { gf_scanLiveriesIfAsked(workers); }
void processScannedLiveries() { gf_processScannedLiveries(); }
void prepareLiveryMatching() {
    gf_prepareLiveryMatching();
    installLiveryChooser();
    feed::setConnectionLostHandler([] { traffic::removeAllLiveAircraft(); });
}
void logLiverySummary() { gf_logLiveryMatchingSummary(); }
void logUnmatchedAircraft() { gf_logNoLiveryMatchList(); }
void resetUnmatchedList() { gf_resetNoMatchListIfRequested(); }

void scanSceneryAirports(const std::filesystem::path& stockScenery, unsigned workers) {
    gf_scanSceneryAirports(referenceDb(), stockScenery, workers);
}
bool openArchiveFolder() { return lks::openArchiveFolder(); }
void readParkAirports() {
    installNearestStandLookup(parkAirport().folders());
    traffic::airportParking().readParkAirports("my_park_airports.txt");
}
void prepareStaticParking() { traffic::installStandFinder(&traffic::airportParking()); }
void startStaticParking() { traffic::airportParking().checkParkAirport(); }
void updateStaticParking() { traffic::airportParking().checkParkAirport(); }
void endStaticParking() { traffic::airportParking().endStaticParking(); }
void staticParkingHalfMinute() {
    traffic::airportParking().halfMinute();
    status().update([](StatusFields& f) { f.staticRefreshCountdown = traffic::liveTraffic().staticRefreshCountdown(); });
}
void standOwnerStep() {
    auto& parking = traffic::airportParking();
    if (sim::takeFlightLoadedMark()) parking.flightLoaded();
    parking.removeStandOwnerConflicts();
}
bool parkingAdjustmentsPending() { return traffic::airportParking().adjustmentsPending(); }
bool parkingAdjustmentHalfDone() { return traffic::airportParking().adjustmentHalfDone(); }
void parkingAdjustments() { traffic::airportParking().parkingAdjustments(); }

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
void startTrafficReceiver(bool) { feed::startTrafficReceiver(); }
void stopReceivers() { feed::stopReceivers(); }
void takeReferencePosition() {
    const UserAircraftState user = userAircraft();
    feed::setReferencePosition(user.latitude, user.longitude);
}
void runFeedWatchdog() { feed::runFeedWatchdog(); }
bool feedStreamStale() { return feed::feedStreamStale(); }

void computeAutoRange() { feed::trafficReceiver().setAutoRange(traffic::applyAutoRange()); }
void cycleStep() { traffic::cycleStep(); }
void secondStep() { traffic::secondStep(); }
void pausedStep() { traffic::pausedStep(); }
void liveTrafficHousekeeping() { traffic::liveTrafficHousekeeping(); }
void clearPerTypeTable() { traffic::clearPerTypeTable(); }
void resetTraffic() { traffic::resetLiveTraffic(); }
void resetSimAndFeed() {
    parkAirport().clear();
    feed::trafficReceiver().clearCurrentAirport();
    sim::resetSimSession();
    feed::resetFeedState();
}

}  // namespace lks::session::calls
