#pragma once
// The paths the synthetic aircraft fly round an airfield, each built from the
// aircraft's role (airliner, wide-body, business jet, light aircraft,
// helicopter) and the random draw:
// - arrivals join a downwind or base leg, intercept the extended centre line
//   and descend on a 3-degree glide path, land, roll out, leave the runway onto
//   the parallel taxiway and taxi to a stand;
// - departures wait at a stand, taxi to the runway, line up, take off and climb
//   away on a random course;
// - overflights cross the area high up; helicopters visit the apron.
#include <random>
#include <vector>

#include "standin_airfield.h"
#include "standin_fleet.h"
#include "standin_path.h"

namespace standin {

struct FlightPlan {
    std::vector<TimedPoint> path;
    // Seconds into the path of the moment the traffic flow schedules: the
    // touchdown of an arrival, the start of the take-off roll of a departure,
    // the landing of a helicopter, the start of an overflight.
    double anchor = 0;
};

inline constexpr double kGlideFeetPerNm = 318.4;  // tan(3 degrees) in feet per nautical mile

FlightPlan arrivalPath(const Airfield& field, Role role, std::mt19937& rng);
FlightPlan departurePath(const Airfield& field, Role role, std::mt19937& rng);
FlightPlan overflightPath(const Airfield& field, std::mt19937& rng);
FlightPlan helicopterPath(const Airfield& field, std::mt19937& rng);

}  // namespace standin
