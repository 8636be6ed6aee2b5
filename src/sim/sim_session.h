#pragma once
// The simulator session: the "SimClient" thread that connects to the
// simulator, declares what the program uses, and dispatches what the
// simulator sends. The start-up code drives it through these calls; the live
// traffic uses sim_commands.h and simEvents().
//
// Start-up order (one session):
//   prepareSimSession(version);   // before the thread starts
//   startSimSessionThread();
//   if (!waitForUserAircraft()) ...  // false when the run is stopping
//   ... run loop: runs while simRunning() && !simLinkBroken() ...
//   stopSimSession();             // closing down (asks the thread to stop, joins it)
//   resetSimSession();            // before a restart
#include "core/user_aircraft.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace lks::sim {

// Sets the simulator major version (5 or 6), reserves the queues, clears simLinkBroken.
void prepareSimSession(int simVersion);
// Starts the "SimClient" thread; a thread still running is stopped and joined first.
// A process that exits without stopSimSession() has the thread stopped by an exit handler.
void startSimSessionThread();
// Waits for the running simulator, subscribes to the user on-ground state, waits for
// a known position and ground state, asks for title and model. Polls every
// 100/500/200 ms; false as soon as a stop is requested (endSession or closeRequested).
bool waitForUserAircraft();
// Asks the SimClient thread to stop and joins it; the connection is closed. A
// connection attempt under way gives up at once.
void stopSimSession();
// Empties the queues and the user aircraft record, userObjectId back to 2.
void resetSimSession();

bool simRunning();
bool simLinkBroken();
// The simulator's UTC clock, seconds since 1970.
int64_t simTime();
uint32_t userObjectId();
// A copy of the user aircraft record as last reported.
UserAircraftState userAircraft();
std::string userTitle();
std::string userModel();
// Half wing span of the user aircraft in nautical miles; false while unknown.
bool userHalfWingSpan(double& nauticalMiles);
int userCategory();

// Set by a flight-loaded or new-file event while the user aircraft stands
// still on the ground (ground speed <= 2 kt). The run loop takes it and moves
// the reserved stand of the current park airport to the user's stand.
bool takeFlightLoadedMark();

// What the model step needs from the reference database. Installed by start-up
// before the session thread starts; without it the largest span is unknown and
// the model step reports the span as unknown.
class UserModelInfo {
public:
    virtual ~UserModelInfo() = default;
    // Nautical miles; the largest half wing span of all known types.
    virtual double largestHalfWingSpan() const = 0;
    // Nautical miles; 0 when the type has no entry.
    virtual double halfWingSpan(std::string_view icaoType) const = 0;
    // AircraftCategory value (0 Light .. 5 Rotorcraft) of the type.
    virtual int category(std::string_view icaoType) const = 0;
    // Makes sure the type is in the model code table.
    virtual void intern(std::string_view icaoType) = 0;
};
void setUserModelInfo(UserModelInfo* info);

}  // namespace lks::sim
