#include "standin_flights.h"

#include <algorithm>
#include <cmath>

namespace standin {

namespace {

constexpr double kKnotsToMs = 0.514444;
constexpr double kMetresPerNm = 1852.0;
constexpr double kTaxiKt = 20, kTaxiCornerKt = 10;

struct Performance {
    double approachKt;  // over the threshold
    double rotateKt;
    double climbKt;     // initial climb
    double climbFpm;
    double leavingKt;   // leaving the area
    double entryKt;     // arrivals when they appear
    double finalNm;     // where arrivals join the centre line
    double entryMinNm, entryMaxNm;
    double downwindNm;  // lateral distance of downwind and base legs
    double ceilingAgl;  // highest altitude arrivals start at and departures leave at
    double brakingMs2, takeoffMs2;
};

Performance performanceOf(Role role) {
    switch (role) {
    case Role::Heavy: return {150, 165, 180, 2000, 300, 290, 11, 35, 45, 5.5, 14000, 1.6, 1.6};
    case Role::Bizjet: return {125, 130, 180, 3000, 290, 260, 8, 28, 40, 4.5, 13000, 2.0, 2.5};
    case Role::Light: return {75, 60, 80, 700, 110, 115, 3.5, 12, 18, 1.5, 3500, 1.5, 1.3};
    default: return {140, 150, 170, 2500, 290, 280, 10, 32, 42, 5.0, 13000, 1.8, 2.0};
    }
}

double uniform(std::mt19937& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

// Distance in NM to reach speed v (knots) from v0 with the given acceleration.
double runNm(double v0Kt, double vKt, double ms2) {
    const double v0 = v0Kt * kKnotsToMs, v = vKt * kKnotsToMs;
    return std::abs(v * v - v0 * v0) / (2 * ms2) / kMetresPerNm;
}

// Taxi to `target` at taxi speed, reaching it at endKt.
void taxi(PathBuilder& b, LatLon target, double elevation, double endKt) {
    const double nm = distanceNm(b.last().pos, target);
    if (nm > 0.08) b.to(interpolate(b.last().pos, target, 0.5), elevation, kTaxiKt, true);
    b.to(target, elevation, endKt, true);
}

// Climb to `pos` at the given rate (ft/min), no higher than maxAlt; the speed changes evenly to speedKt.
void climb(PathBuilder& b, LatLon pos, double speedKt, double fpm, double maxAlt) {
    const TimedPoint& last = b.last();
    const double minutes = distanceNm(last.pos, pos) / std::max((last.speed + speedKt) / 2, 1.0) * 60.0;
    b.to(pos, std::min(maxAlt, last.altitude + fpm * minutes), speedKt, false);
}

}  // namespace

FlightPlan arrivalPath(const Airfield& field, Role role, std::mt19937& rng) {
    const Performance p = performanceOf(role);
    const RunwayInUse& rw = field.arrivalRunway();
    const double elev = rw.elevationFt, h = rw.heading;
    const LatLon entry = destination(field.reference(), uniform(rng, 0, 360), uniform(rng, p.entryMinNm, p.entryMaxNm));
    const AlongAcross e = alongAcross(rw.threshold, h, entry);
    const double side = e.across >= 0 ? 1.0 : -1.0;

    // The approach in plan: entry, downwind when coming from ahead, base unless already
    // lined up from behind, the centre line intercept, a stabilised point, the threshold.
    struct Fix {
        LatLon pos;
        double speed;
    };
    const double downwindKt = std::min(p.entryKt, role == Role::Light ? 100.0 : 220.0);
    std::vector<Fix> fixes{{entry, p.entryKt}};
    if (e.along > -(p.finalNm + 2)) fixes.push_back({offset(rw.threshold, h, 2, side * p.downwindNm), downwindKt});
    const bool straightIn = e.along < -(p.finalNm + 3) && std::abs(e.across) < -e.along * 0.4;
    if (!straightIn)
        fixes.push_back({offset(rw.threshold, h, -(p.finalNm + 2), side * p.downwindNm * 0.7), (downwindKt + p.approachKt) / 2 + 20});
    fixes.push_back({rw.onCentreline(-p.finalNm), p.approachKt + 30});
    if (p.finalNm > 5) fixes.push_back({rw.onCentreline(-4), p.approachKt + 10});
    fixes.push_back({rw.threshold, p.approachKt});

    // A continuous 3-degree descent along the track still to fly, no higher than the ceiling:
    // on the centre line that is the glide path itself.
    std::vector<double> remaining(fixes.size(), 0.0);
    for (std::size_t i = fixes.size() - 1; i-- > 0;)
        remaining[i] = remaining[i + 1] + distanceNm(fixes[i].pos, fixes[i + 1].pos);
    auto altitudeAt = [&](std::size_t i) { return elev + 50 + std::min(remaining[i] * kGlideFeetPerNm, p.ceilingAgl); };

    PathBuilder b({0, entry, altitudeAt(0), p.entryKt, false});
    for (std::size_t i = 1; i < fixes.size(); ++i) b.to(fixes[i].pos, altitudeAt(i), fixes[i].speed, false);

    // Touchdown 300 m beyond the threshold, braking to taxi speed, off onto the parallel taxiway.
    const double touchdownNm = 0.16;
    b.to(rw.onCentreline(touchdownNm), elev, p.approachKt - 5, true);
    FlightPlan plan;
    plan.anchor = b.last().t;
    const double rollEnd = std::min(touchdownNm + runNm(p.approachKt - 5, 25, p.brakingMs2), rw.lengthNm * 0.85);
    b.to(rw.onCentreline(rollEnd), elev, 25, true);
    const Airfield::Gate gate = field.gate(rng);
    const LatLon stand = gate.pos;
    auto route = field.taxiIn(std::min(rollEnd + 0.1, rw.lengthNm), stand);
    if (gate.heading) {
        // Nose first along the gate's lead-in line for the last 60 m.
        route.insert(route.end() - 1, destination(stand, *gate.heading + 180, 0.032));
    }
    b.to(route[0], elev, 15, true);  // rapid exit
    for (std::size_t i = 1; i < route.size(); ++i) taxi(b, route[i], elev, i + 1 < route.size() ? kTaxiCornerKt : 0.0);
    b.hold(uniform(rng, 60, 150));  // at the stand until the feed loses it
    plan.path = b.take();
    return plan;
}

FlightPlan departurePath(const Airfield& field, Role role, std::mt19937& rng) {
    const Performance p = performanceOf(role);
    const RunwayInUse& rw = field.departureRunway();
    const double elev = rw.elevationFt, h = rw.heading;
    const Airfield::Gate gate = field.gate(rng);
    PathBuilder b({0, gate.pos, elev, 0, true});
    b.hold(uniform(rng, 20, 90));  // boarded, waiting for the push-back
    LatLon from = gate.pos;
    if (gate.heading) {
        // A tug pushes the aircraft tail first off the gate, then lets go.
        from = destination(gate.pos, *gate.heading + 180, 0.025);
        b.to(from, elev, 3, true);
        b.hold(uniform(rng, 15, 30));
    }
    const auto route = field.taxiOut(from);
    taxi(b, route[0], elev, kTaxiCornerKt);
    taxi(b, route[1], elev, 0);  // the holding point
    b.hold(uniform(rng, 0, 40));
    const LatLon lineUp = rw.onCentreline(0.02);
    b.to(interpolate(route[1], lineUp, 0.5), elev, 15, true);
    b.to(lineUp, elev, 0, true);
    b.hold(uniform(rng, 10, 35));

    FlightPlan plan;
    plan.anchor = b.last().t;
    const double rotate = 0.02 + std::min(runNm(0, p.rotateKt, p.takeoffMs2), rw.lengthNm * 0.7);
    b.to(rw.onCentreline(rotate), elev, p.rotateKt, true);
    // Straight ahead to 1500 ft, then on with the climb; turn towards the outbound course.
    const double initialNm = (p.rotateKt + p.climbKt) / 2 * (1500.0 / p.climbFpm) / 60.0;
    b.to(rw.onCentreline(rotate + initialNm), elev + 1500, p.climbKt, false);
    const double ceiling = elev + p.ceilingAgl;
    const double cleanUpKt = (p.climbKt + p.leavingKt) / 2;
    climb(b, rw.onCentreline(rotate + initialNm + 3), cleanUpKt, p.climbFpm * 0.9, ceiling);
    const double turn = uniform(rng, -110, 110);
    const double outbound = h + turn;
    climb(b, destination(b.last().pos, h + turn / 2, role == Role::Light ? 1.5 : 3), cleanUpKt, p.climbFpm * 0.8, ceiling);
    climb(b, destination(b.last().pos, outbound, role == Role::Light ? 5 : 10), p.leavingKt, p.climbFpm * 0.7, ceiling);
    climb(b, destination(b.last().pos, outbound, role == Role::Light ? 12 : 30), p.leavingKt, p.climbFpm * 0.6, ceiling + 4000);
    plan.path = b.take();
    return plan;
}

FlightPlan overflightPath(const Airfield& field, std::mt19937& rng) {
    const double course = uniform(rng, 0, 360);
    const LatLon abeam = destination(field.reference(), course + 90, uniform(rng, -15, 15));
    const double level = std::round(uniform(rng, 200, 380) / 10) * 1000;
    const double speed = uniform(rng, 420, 480);
    PathBuilder b({0, destination(abeam, course + 180, 45), level, speed, false});
    b.to(destination(abeam, course, 45), level, speed, false);
    return {b.take(), 0.0};
}

FlightPlan helicopterPath(const Airfield& field, std::mt19937& rng) {
    const double elev = field.elevationFt();
    const LatLon pad = field.pad(rng);
    const double from = uniform(rng, 0, 360), to = from + uniform(rng, 90, 270);
    PathBuilder b({0, destination(pad, from, 15), elev + 1500, 110, false});
    b.to(destination(pad, from, 1.2), elev + 500, 60, false);
    b.to(pad, elev, 0, true);  // slowing to a hover and setting down
    FlightPlan plan;
    plan.anchor = b.last().t;
    b.hold(uniform(rng, 120, 300));
    b.to(destination(pad, to, 1.2), elev + 500, 60, false);
    b.to(destination(pad, to, 15), elev + 1500, 110, false);
    plan.path = b.take();
    return plan;
}

}  // namespace standin
