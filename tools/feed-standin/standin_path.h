#pragma once
// The timed path of one synthetic aircraft: points with position, altitude
// and ground speed; between two points the speed changes evenly with time
// and the altitude evenly with distance, so a 3-degree glide stays a straight
// line while the aircraft slows down along it.
#include <vector>

#include "standin_geo.h"

namespace standin {

struct TimedPoint {
    double t = 0;  // seconds after the aircraft appeared
    LatLon pos;
    double altitude = 0;  // feet; the field elevation on the ground
    double speed = 0;     // knots over the ground on reaching the point
    bool onGround = false;
};

// What an observer sees of a path at one moment.
struct PathState {
    LatLon pos;
    double altitude = 0;
    double groundSpeed = 0;   // knots
    double track = 0;         // degrees true
    double verticalRate = 0;  // feet per minute
    double roll = 0;          // degrees, right wing down positive
    bool onGround = false;
};

class PathBuilder {
public:
    explicit PathBuilder(TimedPoint start) : points_{start} {}

    // Moves to pos, reaching speedKt there (knots; mean of the two ends decides the time).
    PathBuilder& to(LatLon pos, double altitude, double speedKt, bool onGround);
    // Stands still (or hovers) for the given seconds.
    PathBuilder& hold(double seconds);

    const TimedPoint& last() const { return points_.back(); }
    std::vector<TimedPoint> take() { return std::move(points_); }

private:
    std::vector<TimedPoint> points_;
};

// The state `local` seconds after the start of the path (clamped to the path).
PathState stateOnPath(const std::vector<TimedPoint>& path, double local);

}  // namespace standin
