#pragma once
// The user's aircraft as the simulator last reported it. The simulator session
// owns the live copy; the feed and the traffic work on copies of this record.
#include <cstdint>

namespace lks {

enum class GroundState : int8_t { Unknown = -1, Airborne = 0, OnGround = 1 };

struct UserAircraftState {
    double latitude = 0.0;   // degrees
    double longitude = 0.0;  // degrees
    double pitch = 0.0;      // radians, as the simulator sends it
    double bank = 0.0;       // radians
    double heading = 0.0;    // radians, true
    double altitude = 0.0;   // feet
    double altitudeAboveGround = 0.0;  // feet
    double groundSpeed = 0.0;          // knots
    int64_t zuluTime = 0;              // seconds of the day
    int64_t zuluDayOfYear = 0;
    int64_t zuluYear = 0;
    int64_t lightStates = 0;
    GroundState groundState = GroundState::Unknown;

    // The position counts as known once either coordinate is off zero.
    bool positionKnown() const {
        return (latitude > 0.0001 || latitude < -0.0001) || (longitude > 0.0001 || longitude < -0.0001);
    }
};

}  // namespace lks
