#pragma once
// One accepted traffic line, as the traffic receiver hands it to live traffic.
#include <cstdint>
#include <string>

#include "core/fixed_code.h"
#include "core/tick.h"

namespace lks {

using ModelIndex = uint16_t;
using AirlineIndex = uint16_t;

struct TrafficReport {
    AirlineIndex airlineIdx = 0;  // never known from the feed; live traffic fills its own copy
    ModelIndex typeIdx = 0;
    IataCode origin;       // empty when the feed said "null"
    IataCode destination;
    std::string callsign;
    std::string shownCallsign;  // empty in a report; the live aircraft's copy uses them
    std::string extraId;
    std::string registration;  // at most 12 characters
    double latitude = 0.0;     // degrees
    double longitude = 0.0;
    double altitude = 0.0;  // feet barometric; 0 on the ground
    double groundSpeed = 0.0;   // knots
    double track = 0.0;         // degrees
    double verticalRate = 0.0;  // feet per minute
    double trueAirspeed = 0.0;  // knots
    Tick dueTick = 0;           // reception tick + 3000 (30 s later)
    bool airborne = false;
    bool samePos = false;
    bool trueHeadingReported = false;
    double bank = 0.0;  // radians
    bool hasBank = false;
    double heading = 0.0;  // radians
    bool hasHeading = false;
    double timestamp = 0.0;  // seconds since 1970 UTC
    uint32_t hexid = 0;
};

// How far behind the live picture runs: 30 s of ticks.
inline constexpr Tick kReportDelayTicks = 3000;

}  // namespace lks
