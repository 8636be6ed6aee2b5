#pragma once
// Synthetic traffic round one airport on its real runways: arrivals from
// 10-40 NM flying an approach, landing, rolling out and taxiing off;
// departures taxiing out, taking off and climbing away; overflights.
// Each aircraft flies a list of timed points; its state between two points
// is interpolated, and speed, track and climb follow from the points.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "standin_fleet.h"
#include "standin_runways.h"
#include "standin_traffic.h"

namespace standin {

struct TimedPoint {
    double t = 0;  // seconds after the aircraft appeared
    LatLon pos;
    double altitude = 0;  // feet; ignored on the ground
    bool onGround = false;
};

struct ScenarioAircraft {
    AircraftState identity;  // position fields are filled per moment
    double spawnTime = 0;    // scenario seconds
    std::vector<TimedPoint> path;
    std::string kind;  // "arrival", "departure", "overflight"

    double endTime() const { return spawnTime + path.back().t; }
    // State at scenario time t (within the path).
    AircraftState stateAt(double t) const;
};

struct ScenarioOptions {
    double arrivalInterval = 100;    // seconds between new arrivals
    double departureInterval = 120;
    double overflightInterval = 90;
    uint32_t seed = 7;
};

class Scenario {
public:
    Scenario(Airport airport, Fleet fleet, ScenarioOptions options);

    // Advances to scenario time t (seconds since the start): spawns and retires aircraft.
    void advance(double t);
    // The state of every aircraft in the air or on the ground at time t.
    std::vector<AircraftState> statesAt(double t) const;
    const std::vector<ScenarioAircraft>& aircraft() const { return aircraft_; }
    const Airport& airport() const { return airport_; }

    ScenarioAircraft makeArrival(double spawnTime);
    ScenarioAircraft makeDeparture(double spawnTime);
    ScenarioAircraft makeOverflight(double spawnTime);

private:
    AircraftState newIdentity();
    double uniform(double lo, double hi);

    Airport airport_;
    Fleet fleet_;
    ScenarioOptions options_;
    std::mt19937 rng_;
    const Runway* arrivalRunway_ = nullptr;
    const Runway* departureRunway_ = nullptr;
    std::vector<ScenarioAircraft> aircraft_;
    double nextArrival_ = 0, nextDeparture_ = 0, nextOverflight_ = 0;
    bool populated_ = false;
};

}  // namespace standin
