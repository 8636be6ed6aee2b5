#include "standin_scenario.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>

namespace standin {

namespace {

// How far back the schedule starts: longer than anything stays in the scenario
// after its moment on the runway (roll-out, taxi and stand; climb-out to 45 NM).
constexpr double kWarmUp = 1800;
// How far ahead aircraft are scheduled: longer than any approach from entry to
// touchdown, so that none appears part-way along its path.
constexpr double kLead = 1800;

const Airport& withRunways(const Airport& a) {
    if (a.runways.empty()) throw std::invalid_argument("airport " + a.icao + " has no runways");
    return a;
}

}  // namespace

AircraftState ScenarioAircraft::stateAt(double t) const {
    AircraftState s = identity;
    const PathState p = stateOnPath(path, t - spawnTime);
    s.lat = p.pos.lat;
    s.lon = p.pos.lon;
    s.altitude = p.altitude;
    s.groundSpeed = p.groundSpeed;
    s.track = p.track;
    s.verticalRate = p.verticalRate;
    s.roll = p.roll;
    s.onGround = p.onGround;
    return s;
}

Scenario::Scenario(Airport airport, Fleet fleet, ScenarioOptions options)
    : airport_(std::move(airport)),
      airfield_(withRunways(airport_)),
      mix_(std::move(fleet), airport_),
      options_(options),
      rng_(options.seed) {
    if (!(options_.rate > 0) || !std::isfinite(options_.rate))
        throw std::invalid_argument("the traffic rate must be a positive number");
    if (options_.airborneReportInterval < 1) options_.airborneReportInterval = 1;
    meanGap_[kArrival] = options_.arrivalInterval / options_.rate;
    meanGap_[kDeparture] = options_.departureInterval / options_.rate;
    meanGap_[kOverflight] = options_.overflightInterval / options_.rate;
    meanGap_[kHelicopter] = options_.helicopterInterval / options_.rate;

    // Fix one moment of each flow near the start so the first minute always shows an
    // arrival rolling out and a departure lined up, then fill the schedule backwards.
    auto uniform = [this](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); };
    const double pivot[kFlowCount] = {-uniform(10, 25), uniform(5, 20), -uniform(0, meanGap_[kOverflight]),
                                      -uniform(0, meanGap_[kHelicopter])};
    std::vector<std::pair<double, int>> past;
    for (int f = 0; f < kFlowCount; ++f) {
        for (double t = pivot[f]; t >= -kWarmUp; t -= gap(Flow(f))) past.emplace_back(t, f);
        next_[f] = pivot[f] + gap(Flow(f));
    }
    std::sort(past.begin(), past.end());
    for (const auto& [t, f] : past) schedule(Flow(f), t);
}

double Scenario::gap(Flow flow) {
    return meanGap_[flow] * std::uniform_real_distribution<double>(0.8, 1.2)(rng_);
}

const FleetEntry& Scenario::pickFresh(Flow flow, double from) {
    // The same aircraft twice at once would be two aircraft with one registration.
    const FleetEntry* e = nullptr;
    for (int attempt = 0; attempt < 8; ++attempt) {
        e = flow == kOverflight ? &mix_.pickOverflight(rng_) : &mix_.pickScheduled(rng_);
        const bool busy = std::any_of(aircraft_.begin(), aircraft_.end(), [&](const ScenarioAircraft& a) {
            return a.endTime() > from && a.identity.registration == e->registration;
        });
        if (!busy) break;
    }
    return *e;
}

AircraftState Scenario::identityFor(const FleetEntry& entry) {
    AircraftState s;
    s.hexid = std::uniform_int_distribution<uint32_t>(0x300000, 0x4fffff)(rng_);
    s.callsign = entry.callsign(std::uniform_int_distribution<int>(1, 2999)(rng_));
    s.type = entry.type;
    s.registration = entry.registration;
    return s;
}

void Scenario::schedule(Flow flow, double eventTime) {
    const FleetEntry* entry = nullptr;
    if (flow == kHelicopter) {
        entry = mix_.pickHelicopter(rng_);
        if (!entry) return;  // a fleet without helicopters
    } else {
        entry = &pickFresh(flow, eventTime - kLead);
    }
    ScenarioAircraft a;
    a.role = entry->role;
    FlightPlan plan;
    switch (flow) {
    case kArrival:
        plan = arrivalPath(airfield_, a.role, rng_);
        a.kind = "arrival";
        break;
    case kDeparture:
        plan = departurePath(airfield_, a.role, rng_);
        a.kind = "departure";
        break;
    case kOverflight:
        plan = overflightPath(airfield_, rng_);
        a.kind = "overflight";
        break;
    default:
        plan = helicopterPath(airfield_, rng_);
        a.kind = "helicopter";
        break;
    }
    a.identity = identityFor(*entry);
    if (flow == kArrival) a.identity.destination = airport_.iata;
    if (flow == kDeparture) a.identity.origin = airport_.iata;
    a.spawnTime = eventTime - plan.anchor;
    a.path = std::move(plan.path);
    aircraft_.push_back(std::move(a));
}

void Scenario::advance(double t) {
    // In the order of the flows' moments, whatever the steps of t: the draws stay the same.
    for (;;) {
        const int f = static_cast<int>(std::min_element(std::begin(next_), std::end(next_)) - std::begin(next_));
        if (next_[f] > t + kLead) break;
        const double at = next_[f];
        schedule(Flow(f), at);
        next_[f] = at + gap(Flow(f));
    }
    std::erase_if(aircraft_, [t](const ScenarioAircraft& a) { return a.endTime() < t; });
}

std::vector<AircraftState> Scenario::statesAt(double t) const {
    std::vector<AircraftState> out;
    for (const auto& a : aircraft_)
        if (a.presentAt(t)) out.push_back(a.stateAt(t));
    return out;
}

std::vector<AircraftState> Scenario::reportsAt(double t) const {
    const auto second = static_cast<int64_t>(std::floor(t));
    const int64_t every = options_.airborneReportInterval;
    std::vector<AircraftState> out;
    for (const auto& a : aircraft_) {
        if (!a.presentAt(t)) continue;
        AircraftState s = a.stateAt(t);
        // Spread the airborne reports over the seconds by address.
        const int64_t phase = static_cast<int64_t>(s.hexid % static_cast<uint32_t>(every));
        if (s.onGround || ((second % every) + every) % every == phase) out.push_back(std::move(s));
    }
    return out;
}

}  // namespace standin
