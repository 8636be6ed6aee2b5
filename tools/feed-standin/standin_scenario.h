#pragma once
// Synthetic traffic round one airport on its real runways, as busy as a hub:
// a steady flow of arrivals and departures (each flow scheduled by its moment
// on the runway, so the final approach stays spaced), overflights and the odd
// helicopter. At the start the flows are already running: the schedule begins
// half an hour in the past, so the first reports show aircraft on final, on the
// runway, taxiing and climbing out.
//
// Everything follows from (airport, fleet, options, time): advance() may be
// called at any steps and yields the same traffic.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "standin_airfield.h"
#include "standin_fleet.h"
#include "standin_flights.h"
#include "standin_mix.h"
#include "standin_runways.h"
#include "standin_traffic.h"

namespace standin {

struct ScenarioAircraft {
    AircraftState identity;  // position fields are filled per moment
    Role role = Role::Airliner;
    std::string kind;        // "arrival", "departure", "overflight", "helicopter"
    double spawnTime = 0;    // scenario seconds
    std::vector<TimedPoint> path;

    double endTime() const { return spawnTime + path.back().t; }
    bool presentAt(double t) const { return t >= spawnTime && t <= endTime(); }
    // State at scenario time t (clamped to the path).
    AircraftState stateAt(double t) const;
};

struct ScenarioOptions {
    // Mean seconds between two aircraft of each flow (each gap varies by +-20 %).
    double arrivalInterval = 75;
    double departureInterval = 75;
    double overflightInterval = 120;
    double helicopterInterval = 900;
    double rate = 1;  // multiplies every flow
    // Aircraft on the ground are reported every second, those in the air every so many.
    int airborneReportInterval = 3;
    uint32_t seed = 7;
};

class Scenario {
public:
    // Throws std::invalid_argument for an airport without runways or a rate that is not positive.
    Scenario(Airport airport, Fleet fleet, ScenarioOptions options);

    // Advances to scenario time t (seconds since the start): schedules and retires aircraft.
    void advance(double t);
    // Every aircraft in the air or on the ground at time t.
    std::vector<AircraftState> statesAt(double t) const;
    // The reports due in the second that contains t.
    std::vector<AircraftState> reportsAt(double t) const;

    const std::vector<ScenarioAircraft>& aircraft() const { return aircraft_; }
    const Airport& airport() const { return airport_; }
    const Airfield& airfield() const { return airfield_; }
    const TrafficMix& mix() const { return mix_; }

private:
    enum Flow { kArrival, kDeparture, kOverflight, kHelicopter, kFlowCount };

    void schedule(Flow flow, double eventTime);
    double gap(Flow flow);
    AircraftState identityFor(const FleetEntry& entry);
    const FleetEntry& pickFresh(Flow flow, double from);

    Airport airport_;
    Airfield airfield_;
    TrafficMix mix_;
    ScenarioOptions options_;
    std::mt19937 rng_;
    double next_[kFlowCount] = {};
    double meanGap_[kFlowCount] = {};
    std::vector<ScenarioAircraft> aircraft_;
};

}  // namespace standin
