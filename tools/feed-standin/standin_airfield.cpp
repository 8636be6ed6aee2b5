#include "standin_airfield.h"

#include <algorithm>
#include <cmath>

namespace standin {

LatLon offset(LatLon origin, double heading, double alongNm, double acrossNm) {
    // Moves along the heading, then across at heading + 90, so a positive across lies to the
    // right.
    return destination(destination(origin, heading, alongNm), heading + 90, acrossNm);
}

AlongAcross alongAcross(LatLon origin, double heading, LatLon p) {
    const double d = distanceNm(origin, p);
    // Below this distance the bearing means nothing, so the result is zero.
    if (d < 1e-9) return {};
    const double b = (bearingDeg(origin, p) - heading) * kRad;
    // A point 1 nm away at heading + 90 gives along 0 and across 1.
    return {d * std::cos(b), d * std::sin(b)};
}

LatLon RunwayInUse::onCentreline(double alongNm) const { return offset(threshold, heading, alongNm, 0); }
LatLon RunwayInUse::onTaxiway(double alongNm) const {
    return offset(threshold, heading, alongNm, taxiSide * Airfield::kTaxiwayOffsetNm);
}

double Airfield::distanceToRunway(LatLon p) const {
    // Distance to the nearest runway segment: beyond an end it is the distance to that end,
    // otherwise the sideways distance; with no runways it stays at 1e9.
    double best = 1e9;
    for (const auto& r : airport_.runways) {
        const double length = distanceNm(r.low, r.high);
        const auto aa = alongAcross(r.low, r.lowHeading, p);
        const double d = aa.along < 0        ? distanceNm(r.low, p)
                         : aa.along > length ? distanceNm(r.high, p)
                                             : std::abs(aa.across);
        best = std::min(best, d);
    }
    return best;
}

RunwayInUse Airfield::use(const Runway& r, bool fromLow) const {
    RunwayInUse u;
    u.ident = fromLow ? r.lowIdent : r.highIdent;
    u.threshold = fromLow ? r.low : r.high;
    u.end = fromLow ? r.high : r.low;
    u.heading = bearingDeg(u.threshold, u.end);
    u.lengthNm = distanceNm(u.threshold, u.end);
    u.elevationFt = r.elevationFt;
    // The taxiway goes on the side of the runway where the apron lies.
    u.taxiSide = alongAcross(u.threshold, u.heading, apron_).across >= 0 ? 1.0 : -1.0;
    return u;
}

Airfield::Airfield(const Airport& airport) : airport_(airport), reference_(airport.reference), elevation_(airport.elevationFt) {
    // The apron: the reference point, or the nearest point round it well clear of every runway.
    apron_ = reference_;
    bool found = distanceToRunway(apron_) >= 0.3;
    // Rings from 0.3 nm out to 1.2 nm in 0.15 nm steps, with 16 bearings 22.5 degrees apart; the
    // first point 0.3 nm clear of every runway wins, otherwise the apron stays at the reference
    // point.
    for (double ring = 0.3; !found && ring <= 1.2; ring += 0.15)
        for (int k = 0; k < 16 && !found; ++k) {
            const LatLon c = destination(reference_, k * 22.5, ring);
            if (distanceToRunway(c) >= 0.3) {
                apron_ = c;
                found = true;
            }
        }
    // Arrivals on the longest runway, departures on the next one, both facing the same wind.
    std::vector<const Runway*> byLength;
    for (const auto& r : airport_.runways) byLength.push_back(&r);
    // Longest first; stable, so equal lengths keep their file order.
    std::stable_sort(byLength.begin(), byLength.end(), [](auto* a, auto* b) { return a->lengthFt > b->lengthFt; });
    arrival_ = use(*byLength.front(), true);
    const Runway& dep = byLength.size() > 1 ? *byLength[1] : *byLength.front();
    // The heading difference folded into -180 to 180. With an arrival heading of 280 and a
    // departure low heading of 100 the difference is 180, so the departure runs from the high end.
    const double diff = std::abs(std::remainder(dep.lowHeading - arrival_.heading, 360.0));
    departure_ = use(dep, diff <= 90);
}

LatLon Airfield::stand(std::mt19937& rng) const { return gate(rng).pos; }

Airfield::Gate Airfield::gate(std::mt19937& rng) const {
    if (!airport_.gates.empty()) {
        // A transponder on the ground is a few metres off the parking spot.
        std::uniform_int_distribution<std::size_t> pick(0, airport_.gates.size() - 1);
        std::uniform_real_distribution<double> bearing(0, 360), off(0.0, 0.0015);
        const std::size_t i = pick(rng);
        // Up to 0.0015 nm, about 2.8 m, in any direction.
        Gate g{destination(airport_.gates[i], bearing(rng), off(rng)), std::nullopt};
        // A heading only when one is listed for this gate.
        if (i < airport_.gateHeadings.size()) g.heading = airport_.gateHeadings[i];
        return g;
    }
    return {apronStand(rng), std::nullopt};
}

LatLon Airfield::apronStand(std::mt19937& rng) const {
    // Spread wide enough that a dozen parked aircraft seldom stand on one another.
    std::uniform_real_distribution<double> bearing(0, 360), radius(0.03, 0.22);
    // Up to twelve tries 0.03 to 0.22 nm from the apron and 0.2 nm clear of runways, then the
    // apron itself.
    for (int attempt = 0; attempt < 12; ++attempt) {
        const LatLon s = destination(apron_, bearing(rng), radius(rng));
        if (distanceToRunway(s) >= 0.2) return s;
    }
    return apron_;
}

LatLon Airfield::pad(std::mt19937& rng) const {
    // With no pads, a helicopter uses a stand.
    if (airport_.pads.empty()) return stand(rng);
    std::uniform_int_distribution<std::size_t> pick(0, airport_.pads.size() - 1);
    return airport_.pads[pick(rng)];
}

std::vector<LatLon> Airfield::taxiOut(LatLon stand) const {
    const RunwayInUse& r = departure_;
    // Joins the taxiway abeam the stand, clamped to the runway, then goes to abeam the threshold;
    // a stand 2 nm along a 1.5 nm runway joins at 1.5.
    const double join = std::clamp(alongAcross(r.threshold, r.heading, stand).along, 0.0, r.lengthNm);
    return {r.onTaxiway(join), r.onTaxiway(0.0)};
}

std::vector<LatLon> Airfield::taxiIn(double alongNm, LatLon stand) const {
    const RunwayInUse& r = arrival_;
    const double leave = std::clamp(alongAcross(r.threshold, r.heading, stand).along, 0.0, r.lengthNm);
    // From the taxiway at the landing roll's end, to abeam the stand, then to the stand.
    return {r.onTaxiway(alongNm), r.onTaxiway(leave), stand};
}

}  // namespace standin
