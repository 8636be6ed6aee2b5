#include "app/session/subsystem_calls.h"

#include <chrono>
#include <thread>

#include "app/run_state.h"
#include "app/session/pending.h"

namespace lks::session::calls {

bool runVersionCheck() {
    pendingStep("version check");
    return true;
}

bool readReferenceDatabase() {
    pendingStep("reference database");
    return true;
}
bool readAirportDatabase() {
    pendingStep("airport database");
    return true;
}
bool applyDestination(const std::string&) {
    pendingStep("destination airport");
    return false;
}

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
void createFlightPlanFolder() { pendingStep("flight plans"); }
void removeFlightPlanFolder() {}

void startPositionServer(const std::string&) { pendingStep("position server"); }
bool positionServerRunning() { return false; }
void waitForRealTraffic() { pendingStep("position server"); }
void stopPositionServer() {}
void sendSimTime() {}
void sendPosition() {}
void setFeedOpen(bool) {}
void startQnhReceiver() { pendingStep("feed receivers"); }
void startTrafficReceiver(bool) { pendingStep("feed receivers"); }
void stopReceivers() {}
void takeReferencePosition() {}
void runFeedWatchdog() {}
bool feedStreamStale() { return false; }

void computeAutoRange() { pendingStep("automatic range"); }
void cycleStep() { pendingStep("live traffic"); }
void secondStep() { pendingStep("live traffic"); }
void pausedStep() {}
void liveTrafficHousekeeping() {}
void clearPerTypeTable() {}
void resetTraffic() {}
void resetSimAndFeed() {}

}  // namespace lks::session::calls
