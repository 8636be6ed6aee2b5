#include "app/session/subsystem_calls.h"

#include <chrono>
#include <thread>

#include "airports/airport_db.h"
#include "feed/feed_link.h"
#include "app/run_state.h"
#include "liveries/reference_db.h"
#include "app/session/pending.h"

namespace lks::session::calls {

bool runVersionCheck() {
    pendingStep("version check");
    return true;
}

bool readReferenceDatabase() { return gf_readReferenceDatabase(); }
bool readAirportDatabase() { return gf_readAirports(); }
bool applyDestination(const std::string& icaoCode) { return findAirport(icaoCode) != nullptr; }

void scanLiveries() { pendingStep("livery scan"); }
void processScannedLiveries() { pendingStep("livery index"); }
void prepareLiveryMatching() { pendingStep("livery matching"); }
void logLiverySummary() { pendingStep("livery matching summary"); }
void logUnmatchedAircraft() { pendingStep("unmatched aircraft list"); }
void resetUnmatchedList() { pendingStep("unmatched aircraft list"); }

void scanSceneryAirports() { pendingStep("scenery airport scan"); }
void readParkAirports() { pendingStep("park airports"); }
void prepareStaticParking() { pendingStep("static parking"); }
void startStaticParking() { pendingStep("static parking"); }
void updateStaticParking() { pendingStep("static parking"); }
void endStaticParking() { pendingStep("static parking"); }
void staticParkingHalfMinute() { pendingStep("static parking"); }

void prepareSimSession(int) { pendingStep("simulator session"); }
void startSimSessionThread() { pendingStep("simulator session"); }
bool waitForUserAircraft() {
    // Without a simulator session nothing can ever report the user aircraft:
    // wait, as for a simulator that is not running, until the user stops.
    pendingStep("simulator session");
    while (!stopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return false;
}
void stopSimSession() {}
bool simRunning() { return false; }
bool simLinkBroken() { return false; }
UserAircraftState userAircraft() { return {}; }
double simTimeSeconds() { return 0.0; }
void createFlightPlanFolder() { pendingStep("flight plans"); }
void removeFlightPlanFolder() {}

void setRealTrafficLocal(bool local) { feed::setRealTrafficLocal(local); }
void startPositionServer(const std::string& port) { feed::startPositionServer(port); }
bool positionServerRunning() { return feed::positionServer().listening(); }
void waitForRealTraffic() { feed::waitForRealTraffic(); }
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

void computeAutoRange() { pendingStep("automatic range"); }
void cycleStep() { pendingStep("live traffic"); }
void secondStep() { pendingStep("live traffic"); }
void pausedStep() {}
void liveTrafficHousekeeping() {}
void clearPerTypeTable() {}
void resetTraffic() {}
void resetSimAndFeed() { feed::resetFeedState(); }

}  // namespace lks::session::calls
