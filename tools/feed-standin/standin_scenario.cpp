#include "standin_scenario.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace standin {

namespace {

constexpr double kKnotsToMs = 0.514444;

// Appends a point reached at the given speed (knots, mean over the leg).
void legTo(std::vector<TimedPoint>& path, LatLon pos, double altitude, bool onGround, double meanKnots) {
    const TimedPoint& last = path.back();
    const double nm = distanceNm(last.pos, pos);
    const double seconds = meanKnots > 0 ? nm / meanKnots * 3600.0 : 0.0;
    path.push_back({last.t + std::max(seconds, 1.0), pos, altitude, onGround});
}

void holdFor(std::vector<TimedPoint>& path, double seconds) {
    TimedPoint p = path.back();  // standing still
    p.t += seconds;
    path.push_back(p);
}

double trackBetween(const TimedPoint& a, const TimedPoint& b) { return bearingDeg(a.pos, b.pos); }

}  // namespace

AircraftState ScenarioAircraft::stateAt(double t) const {
    AircraftState s = identity;
    const double local = std::clamp(t - spawnTime, 0.0, path.back().t);
    std::size_t i = 1;
    while (i + 1 < path.size() && path[i].t < local) ++i;
    const TimedPoint& a = path[i - 1];
    const TimedPoint& b = path[i];
    const double span = b.t - a.t;
    const double f = span > 0 ? (local - a.t) / span : 1.0;
    const LatLon pos = interpolate(a.pos, b.pos, f);
    const double nm = distanceNm(a.pos, b.pos);
    s.lat = pos.lat;
    s.lon = pos.lon;
    s.onGround = a.onGround && b.onGround;
    s.altitude = s.onGround ? 0.0 : a.altitude + (b.altitude - a.altitude) * f;
    s.groundSpeed = span > 0 ? nm / span * 3600.0 : 0.0;
    if (nm > 1e-6) s.track = trackBetween(a, b);
    else if (i >= 2) s.track = trackBetween(path[i - 2], a);
    s.verticalRate = span > 0 && !s.onGround ? (b.altitude - a.altitude) / span * 60.0 : 0.0;
    // Bank from the turn into the next leg, as a coordinated turn would need.
    if (!s.onGround && i + 1 < path.size() && local > b.t - 20) {
        const double next = trackBetween(b, path[i + 1]);
        double turn = std::remainder(next - s.track, 360.0);
        const double rate = std::clamp(turn / 20.0, -3.0, 3.0) * kRad;  // rad/s over the last 20 s
        s.roll = std::atan(s.groundSpeed * kKnotsToMs * rate / 9.81) / kRad;
    }
    return s;
}

Scenario::Scenario(Airport airport, Fleet fleet, ScenarioOptions options)
    : airport_(std::move(airport)), fleet_(std::move(fleet)), options_(options), rng_(options.seed) {
    // Arrivals on the longest runway; departures from another one when there is one.
    std::vector<const Runway*> byLength;
    for (const auto& r : airport_.runways) byLength.push_back(&r);
    std::sort(byLength.begin(), byLength.end(), [](auto* a, auto* b) { return a->lengthFt > b->lengthFt; });
    arrivalRunway_ = byLength.front();
    departureRunway_ = byLength.size() > 1 ? byLength[1] : byLength.front();
}

double Scenario::uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

AircraftState Scenario::newIdentity() {
    const FleetEntry& e = fleet_.pick(rng_);
    AircraftState s;
    s.hexid = static_cast<uint32_t>(std::uniform_int_distribution<uint32_t>(0x300000, 0x4fffff)(rng_));
    s.callsign = fmt::format("{}{}", e.airline, std::uniform_int_distribution<int>(1, 2999)(rng_));
    s.type = e.type;
    s.registration = e.registration;
    return s;
}

ScenarioAircraft Scenario::makeArrival(double spawnTime) {
    const Runway& rw = *arrivalRunway_;
    const double h = rw.lowHeading;
    const double elev = rw.elevationFt;
    const double startNm = uniform(10, 40);
    const LatLon start = destination(airport_.reference, uniform(0, 360), startNm);
    ScenarioAircraft a{newIdentity(), spawnTime, {}, "arrival"};
    auto& p = a.path;
    p.push_back({0, start, elev + 3000 + (startNm - 10) * 250, false});
    const LatLon finalFix = destination(rw.low, h + 180, 8);
    legTo(p, finalFix, elev + 2550, false, 220);                      // descending towards the final fix
    legTo(p, destination(rw.low, h + 180, 0.05), elev + 50, false, 150);  // 3-degree final
    legTo(p, destination(rw.low, h, 0.25), elev, true, 135);              // touchdown
    const LatLon rollEnd = destination(rw.low, h, std::min(1.1, rw.lengthFt / kFeetPerNm * 0.6));
    legTo(p, rollEnd, elev, true, 70);                                    // roll-out
    const LatLon turnOff = destination(rollEnd, h + 90, 0.1);
    legTo(p, turnOff, elev, true, 15);
    legTo(p, destination(airport_.reference, h + 90, 0.35), elev, true, 15);  // taxi to the apron
    holdFor(p, 60);
    return a;
}

ScenarioAircraft Scenario::makeDeparture(double spawnTime) {
    const Runway& rw = *departureRunway_;
    const double h = rw.lowHeading;
    const double elev = rw.elevationFt;
    ScenarioAircraft a{newIdentity(), spawnTime, {}, "departure"};
    auto& p = a.path;
    p.push_back({0, destination(airport_.reference, h - 90, 0.35), elev, true});
    holdFor(p, 45);  // at the stand
    legTo(p, destination(rw.low, h - 90, 0.08), elev, true, 15);  // holding point
    legTo(p, rw.low, elev, true, 8);                              // line up
    holdFor(p, 20);
    const LatLon liftOff = destination(rw.low, h, std::min(0.9, rw.lengthFt / kFeetPerNm * 0.6));
    legTo(p, liftOff, elev, true, 75);  // take-off roll
    const LatLon climb = destination(liftOff, h, 4);
    legTo(p, climb, elev + 2500, false, 170);
    const double outbound = uniform(0, 360);
    const LatLon mid = destination(climb, outbound, 10);
    legTo(p, mid, elev + 9000, false, 250);
    legTo(p, destination(mid, outbound, 30), 16000, false, 310);
    return a;
}

ScenarioAircraft Scenario::makeOverflight(double spawnTime) {
    const double course = uniform(0, 360);
    const LatLon abeam = destination(airport_.reference, course + 90, uniform(-15, 15));
    const double level = std::round(uniform(200, 380) / 10) * 1000;
    const double speed = uniform(420, 480);
    ScenarioAircraft a{newIdentity(), spawnTime, {}, "overflight"};
    a.path.push_back({0, destination(abeam, course + 180, 45), level, false});
    legTo(a.path, destination(abeam, course, 45), level, false, speed);
    return a;
}

void Scenario::advance(double t) {
    if (!populated_) {
        // A busy picture from the first second: aircraft already part-way along their paths.
        populated_ = true;
        for (int i = 0; i < 4; ++i) {
            auto a = makeArrival(0);
            a.spawnTime = t - uniform(0.05, 0.85) * a.path.back().t;
            aircraft_.push_back(std::move(a));
        }
        for (int i = 0; i < 3; ++i) {
            auto a = makeDeparture(0);
            a.spawnTime = t - uniform(0.0, 0.8) * a.path.back().t;
            aircraft_.push_back(std::move(a));
        }
        for (int i = 0; i < 4; ++i) {
            auto a = makeOverflight(0);
            a.spawnTime = t - uniform(0.0, 0.9) * a.path.back().t;
            aircraft_.push_back(std::move(a));
        }
        nextArrival_ = t + options_.arrivalInterval / 2;
        nextDeparture_ = t + options_.departureInterval / 2;
        nextOverflight_ = t + options_.overflightInterval / 2;
    }
    if (t >= nextArrival_) {
        aircraft_.push_back(makeArrival(t));
        nextArrival_ = t + options_.arrivalInterval * uniform(0.7, 1.3);
    }
    if (t >= nextDeparture_) {
        aircraft_.push_back(makeDeparture(t));
        nextDeparture_ = t + options_.departureInterval * uniform(0.7, 1.3);
    }
    if (t >= nextOverflight_) {
        aircraft_.push_back(makeOverflight(t));
        nextOverflight_ = t + options_.overflightInterval * uniform(0.7, 1.3);
    }
    std::erase_if(aircraft_, [t](const ScenarioAircraft& a) { return a.endTime() < t; });
}

std::vector<AircraftState> Scenario::statesAt(double t) const {
    std::vector<AircraftState> out;
    for (const auto& a : aircraft_)
        if (t >= a.spawnTime) out.push_back(a.stateAt(t));
    return out;
}

}  // namespace standin
