#pragma once
// Every call the session makes into the subsystems, in one place. The session's
// order of steps lives in startup.cpp, links.cpp, run_loop.cpp and closing.cpp;
// what each step does lives in its subsystem.
#include <filesystem>
#include <string>

#include "core/user_aircraft.h"

namespace lks::session::calls {

// Updates: the downloader behind the file fetcher; the version check (once
// per process), true when start-up may go on.
void installDownloads();
bool runVersionCheck();

// Reference data; false when the file could not be read.
bool readReferenceDatabase();
bool readAirportDatabase();
// The destination airport typed by the user; false when it is not in the airport list.
bool applyDestination(const std::string& icaoCode);

// Liveries.
void scanLiveries(unsigned workers);
void processScannedLiveries();
void prepareLiveryMatching();
void logLiverySummary();
void logUnmatchedAircraft();
void resetUnmatchedList();

// Scenery and parking.
// Start-up step 6: the scan of the add-on airport scenery.
void scanSceneryAirports(const std::filesystem::path& stockScenery, unsigned workers);
// The tblo.zip button: the folder of the learned-data archive in the file manager.
bool openArchiveFolder();
void readParkAirports();
void prepareStaticParking();
void startStaticParking();
void updateStaticParking();
void endStaticParking();
void staticParkingHalfMinute();

// Simulator.
void prepareSimSession(int simMajorVersion);
void startSimSessionThread();
// Waits for the user aircraft (position, title, model); false when a stop is requested.
bool waitForUserAircraft();
void stopSimSession();
bool simRunning();
bool simLinkBroken();
// The user aircraft as last reported, and the simulator's clock (seconds since 1970).
UserAircraftState userAircraft();
double simTimeSeconds();
void createFlightPlanFolder();
void removeFlightPlanFolder();

// Feed.
void setRealTrafficLocal(bool local);
void startPositionServer(const std::string& port);
bool positionServerRunning();
// Whether RealTraffic connected.
bool waitForRealTraffic();
void stopPositionServer();
void sendSimTime();
void sendPosition();
void setFeedOpen(bool open);
void startQnhReceiver();
void startTrafficReceiver(bool realTrafficLocal);
void stopReceivers();
void takeReferencePosition();
void runFeedWatchdog();
bool feedStreamStale();

// Live traffic.
void computeAutoRange();
void cycleStep();
void secondStep();
void pausedStep();
void liveTrafficHousekeeping();
void clearPerTypeTable();
void resetTraffic();
void resetSimAndFeed();

}  // namespace lks::session::calls
