#pragma once
// The dispatch handler of the SimClient thread and the steps it runs.
// Internal to the simulator link; tests drive these with built messages.
#include "core/user_aircraft.h"
#include "sim/simconnect_api.h"

#include <cstdint>
#include <string>

namespace lks::sim {

// One dispatch call; an exception raised while handling a message is rethrown
// here, after the transport call has returned.
void dispatchOnce(sc::HANDLE handle);
// Handles one message from the simulator (12-byte header first). Throws
// UserErrorException for the refusals (wrong simulator, version mismatch).
void handleMessage(const uint8_t* data, uint32_t size);

// Whether the user position is known (either coordinate off zero).
bool userAircraftKnown();

// The frame handler: sends what the live traffic queued.
void frameHandler();
// Answer 101: one AI aircraft's ground data.
void identificationStep(uint32_t objectId, double altAboveGround, double groundAltitude, int64_t onGround,
                        const std::string& atcId);

// Answer 109.
void userPositionStep(const UserAircraftState& reported, uint32_t objectId);
void titleStep(const std::string& title);
void modelStep(const std::string& model);

// Days since 1970-01-01 from the simulator's zulu day of year (1-based) and year, in seconds plus zulu time.
int64_t simTimeOf(int64_t zuluTime, int64_t dayOfYear, int64_t year);
// Great-circle distance in nautical miles (sphere of radius 10800/pi NM).
double distanceNm(double lat1, double lon1, double lat2, double lon2);
// A jump of more than 10 NM between two known positions.
bool isTeleport(double prevLat, double prevLon, double lat, double lon);

}  // namespace lks::sim
