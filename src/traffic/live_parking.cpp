// Live aircraft on stands: choosing a stand, settling conflicts with the
// aircraft on it or beside it, the parking limit, and what the learned
// traffic records.
#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "core/run_state.h"
#include "traffic/airport_parking.h"
#include "traffic/geometry.h"

namespace lks::traffic {

namespace {

// Lets a stand take a half span up to 1.8 m larger than its radius.
constexpr double kFitMarginMetres = 1.8;
// A stand that is too small is still taken within 20 m of the point, and is then enlarged.
constexpr double kTooSmallWithinMetres = 20.0;
constexpr double kLearnedWithinMetres = 85.0;
constexpr double kParkedStartMaxMetres = 55.0;
constexpr double kTaxiMaxMetres = 20.0;
constexpr double kParkedStartAirportNm = 5.0;
// Neighbouring stands conflict when they are closer than 1.1 times the sum of both half spans.
constexpr double kWingFactor = 1.1;

bool parkedOrPushing(const LiveAc& x) {
    return x.phase == FlightPhase::Parked || x.phase == FlightPhase::PushingBack ||
           x.phase == FlightPhase::PushedBack;
}

// The callsign of one aircraft is the other's followed by one character.
bool isGhostOf(const std::string& ghost, const std::string& of) {
    // Example: "ABC123X" is a ghost of "ABC123". An empty "of", or equal lengths, never match.
    return !of.empty() && ghost.size() == of.size() + 1 && ghost.compare(0, of.size(), of) == 0;
}

// Soft entries are skipped. A hard entry matches on the callsign or shown callsign, or on airline
// and type when both are set and equal.
bool learnedFor(const Stand& s, const LiveAc& ac) {
    for (const LearnedEntry& e : s.learned) {
        if (e.soft) continue;
        if (!e.callsign.empty() && (e.callsign == ac.callsign || e.callsign == ac.shownCallsign)) return true;
        if (e.airline != 0 && e.type != 0 && e.airline == ac.airlineIdx && e.type == ac.typeIdx) return true;
    }
    return false;
}

}  // namespace

AirportParking::AirportParking(ParkAirport& airport, LiveTraffic& traffic, const ReferenceLookup& reference,
                               LiveryChooser& liveries)
    : airport_(airport), traffic_(traffic), reference_(reference), liveries_(liveries) {
    timeSlot_ = [] { return runState().timeSlot.load(); };
}

std::optional<LoadedAirport> AirportParking::loadedAirport() const {
    if (!airport_.airportSet()) return std::nullopt;
    return LoadedAirport{airport_.record().latitude, airport_.record().longitude, airport_.elevationFt()};
}

bool AirportParking::standExcluded(int32_t standId) const {
    const Stand* s = airport_.stand(standId);
    return s && s->excluded;
}

std::string AirportParking::standName(int32_t standId) const {
    if (const Stand* s = airport_.stand(standId)) return s->name;
    // An unknown id gives the number as text, and 0 gives an empty name.
    return standId ? std::to_string(standId) : std::string();
}

// Returns the first live record on the stand other than except that is not being removed or
// erased. Id 0 means no stand.
LiveAc* AirportParking::liveOnStand(int32_t standId, const LiveAc* except) {
    if (standId == 0) return nullptr;
    for (LiveAc& x : traffic_.table().records())
        if (x.standId == standId && &x != except && x.state != LifeState::RemovingFromSim && !x.eraseNow &&
            !x.eraseQueued)
            return &x;
    return nullptr;
}

int32_t AirportParking::liveParkedCount() const {
    int32_t n = 0;
    for (const LiveAc& x : traffic_.table().records())
        if (x.state == LifeState::Active && x.phase == FlightPhase::Parked && x.standId) ++n;
    return n;
}

// Picks the nearest stand within maxDistMetres that fits, or any stand within 20 m. With
// useLearned, a stand within 85 m where this aircraft, or its airline and type, was learned serves
// as a fallback, but only while the scan has not yet found a nearest stand. The chosen stand is
// rejected if its heli flag disagrees with the rotorcraft category.
const Stand* AirportParking::findStand(double lat, double lon, const LiveAc& ac, double maxDistMetres,
                                       bool useLearned) {
    Stand* best = nullptr;
    double bestD = 1e18;
    bool bestTooSmall = false;
    Stand* learned = nullptr;
    double learnedD = 1e18;
    const double halfSpanM = ac.halfSpan * kMetresPerNm;
    // Nothing beyond this is ever taken; a flat box test spares the great
    // circle for the few stands nearby.
    const double reach = std::max(maxDistMetres, useLearned ? kLearnedWithinMetres : 0.0) * 1.01;
    const double reachLat = reach / 111000.0;
    const double reachLon = reachLat / std::max(0.01, std::cos(lat * kDegToRad));
    for (Stand& s : airport_.stands()) {
        if (s.excluded || std::fabs(s.lat - lat) > reachLat || std::fabs(s.lon - lon) > reachLon) continue;
        const double d = distanceMetres(lat, lon, s.lat, s.lon);
        const bool fits = halfSpanM <= s.radius * kMetresPerNm + kFitMarginMetres;
        // A stand taken as the nearest is not also tested as a learned stand.
        if (d <= maxDistMetres && d < bestD && (fits || d <= kTooSmallWithinMetres)) {
            best = &s;
            bestD = d;
            bestTooSmall = !fits;
            continue;
        }
        // A stand where this very aircraft (or its airline's type) was seen
        // parking, somewhat farther away, is the second choice.
        if (useLearned && !best && !ac.callsign.empty() && d <= kLearnedWithinMetres && d < learnedD && fits &&
            learnedFor(s, ac)) {
            learned = &s;
            learnedD = d;
        }
    }
    // The heli test applies only to the result, so a mismatch gives no stand instead of continuing
    // the search.
    Stand* result = best ? best : learned;
    if (!result) return nullptr;
    if (result->heli != (ac.category == kCategoryRotorcraft)) return nullptr;
    // The stand is enlarged to the half span minus 1 m, stored in nautical miles.
    if (result == best && bestTooSmall) airport_.enlargeStand(*result, (halfSpanM - 1.0) / kMetresPerNm);
    return result;
}

// Decides whether callsign may have the stand, removing the occupant when it yields. The stand is
// free when it has no active occupant that is parked or pushing back. The rules are: same
// callsign, the occupant goes; newcomer is a ghost of the occupant, refused; occupant is a ghost,
// it is replaced; ghost newcomer, refused; occupant reported at the stand, it stays; otherwise the
// occupant is removed.
bool AirportParking::canStandBeTaken(int32_t standId, const std::string& callsign) {
    LiveAc* x = liveOnStand(standId);
    if (!x || !parkedOrPushing(*x) || x->state != LifeState::Active) return true;
    const std::string name = standName(standId);
    if (x->callsign == callsign) {
        logLine("{:8}: {:8} ac with same callsign {} wants it, remove existing ... ", name, x->callsign, callsign);
        traffic_.removeAircraftFromSim(*x);
        return true;
    }
    if (isGhostOf(callsign, x->callsign)) return false;
    if (isGhostOf(x->callsign, callsign) || (isGhostCallsign(x->callsign) && !isGhostCallsign(callsign))) {
        logLine("{:8}: {:8} ghost, replace by {}", name, x->callsign, callsign);
        traffic_.removeAircraftFromSim(*x);
        return true;
    }
    if (isGhostCallsign(callsign)) return false;
    if (x->reportedAtStand) return false;
    logLine("{:8}: {:8} removed because another live {} wants the stand ...", name, x->callsign, callsign);
    traffic_.removeAircraftFromSim(*x);
    return true;
}

// An adjacent stand blocks only when an active aircraft with a different callsign is parked or
// pushing back there, and the two stands are within 1.1 times the summed half spans. Example:
// 0.010 and 0.012 nm give 0.0242 nm, about 45 m.
bool AirportParking::adjacentFree(int32_t adjacentId, const LiveAc& ac, const Stand& stand) {
    LiveAc* y = liveOnStand(adjacentId, &ac);
    if (!y || y->state != LifeState::Active || y->callsign == ac.callsign) return true;
    if (y->phase != FlightPhase::Parked && y->phase != FlightPhase::PushingBack) return true;
    const Stand* adj = airport_.stand(adjacentId);
    if (!adj) return true;
    const double d = distanceNm(adj->lat, adj->lon, stand.lat, stand.lon);
    return d > kWingFactor * (y->halfSpan + ac.halfSpan);
}

void AirportParking::dropCandidates(int32_t standId) {
    std::erase_if(workList_, [standId](const ParkingCandidate& c) { return c.standId == standId; });
}

// Drops the waiting candidates for the stand and removes the first static aircraft on it that is
// not already leaving. The log says whether the static is the same aircraft as the live one, by
// callsign or registration.
void AirportParking::makeWay(const LiveAc& ac, const Stand& stand) {
    dropCandidates(stand.id);
    for (StaticAc& s : traffic_.statics().records()) {
        if (s.standId != stand.id || s.state == LifeState::RemovingFromSim || s.removeWhenCreated) continue;
        const bool same = (!ac.callsign.empty() && s.callsign == ac.callsign) ||
                          (!ac.registration.empty() && s.registration == ac.registration);
        const char* sameText = same ? " the same live version" : "";
        if (stand.excluded) {
            logLine("{:8}: {:8} makes way for {} parking at excluded stand {}", stand.name, s.callsign, ac.callsign,
                    stand.name);
        } else if (s.state == LifeState::Adding2Sim) {
            logLine("queued {:8}: {:8} {} makes way for{} {} {}", stand.name, s.callsign, s.registration, sameText,
                    ac.callsign, ac.registration);
        } else {
            logLine("{:8}: {:8} {} makes way for{} {} {}", stand.name, s.callsign, s.registration, sameText,
                    ac.callsign, ac.registration);
        }
        traffic_.removeStaticAircraft(s);
        // Only one static is removed per call, because removal may change the table being walked.
        break;  // the table may have changed
    }
}

// Used for a new aircraft whose first report lies within 5 nm of the loaded airport. A moving
// first report needs a second report at 5 knots or less and a last report within 35 m; the search
// then starts from the last report. The user's stand is never taken, and any conflict sets
// eraseNow on the newcomer. On success the aircraft starts standing on the stand.
bool AirportParking::parkedStart(LiveAc& ac) {
    if (!airport_.loaded() || ac.reports.empty()) return false;
    const TrafficReport& first = ac.reports.front();
    const AirportRecord& ap = airport_.record();
    if (distanceNm(first.latitude, first.longitude, ap.latitude, ap.longitude) > kParkedStartAirportNm) return false;
    double lat = first.latitude, lon = first.longitude;
    if (!first.samePos) {
        if (ac.reports.size() < 2) return false;
        const TrafficReport& last = ac.reports.back();
        if (ac.reports[1].groundSpeed > 5.0 ||
            distanceMetres(last.latitude, last.longitude, first.latitude, first.longitude) > 35.0)
            return false;
        lat = last.latitude;
        lon = last.longitude;
    }
    const Stand* stand = findStand(lat, lon, ac, kParkedStartMaxMetres, true);
    if (!stand || (!userStand_.empty() && stand->name == userStand_)) return false;
    bool free = canStandBeTaken(stand->id, ac.callsign);
    // The loop stops at the first adjacent conflict.
    for (size_t i = 0; free && i < stand->adjacent.size(); ++i) free = adjacentFree(stand->adjacent[i], ac, *stand);
    if (!free) {
        ac.eraseNow = true;
        return false;
    }
    makeWay(ac, *stand);
    TrafficReport& f = ac.reports.front();
    f.samePos = true;
    f.groundSpeed = 0.0;
    ac.standId = stand->id;
    ac.standLat = stand->lat;
    ac.standLon = stand->lon;
    // The stand heading is stored in degrees; it is kept here in radians, 0 to 2 pi.
    ac.standHeading = normalizeAngle(stand->heading * kDegToRad);
    ac.model.cargo = ac.model.cargo || stand->cargo;
    return true;
}

// Searches near the last report: 20 m without learned stands when taxiing, 55 m with learned
// stands when towed. It evicts a parked occupant and colliding neighbours without the ghost or
// reportedAtStand rules of canStandBeTaken. Then it keeps only the front report and drives the
// aircraft to the stand.
void AirportParking::try2Park(LiveAc& ac, bool towed) {
    if (ac.reports.empty()) {
        logLine("{} empty sz?", "try2Park");
        return;
    }
    const TrafficReport& last = ac.reports.back();
    // A last position equal to that of the previous try is not searched again. The initial value
    // of 1000 matches no real position.
    if (std::fabs(last.latitude - ac.lastTry2ParkLat) < 1e-8 && std::fabs(last.longitude - ac.lastTry2ParkLon) < 1e-8)
        return;
    ac.lastTry2ParkLat = last.latitude;
    ac.lastTry2ParkLon = last.longitude;
    const Stand* stand = findStand(last.latitude, last.longitude, ac, towed ? kParkedStartMaxMetres : kTaxiMaxMetres,
                                   towed);
    if (!stand || (!userStand_.empty() && stand->name == userStand_)) return;
    if (LiveAc* x = liveOnStand(stand->id, &ac); x && x->phase == FlightPhase::Parked && x->state == LifeState::Active) {
        logLine("{:8}: {:8} removed, {} wants to park there", stand->name, x->callsign, ac.callsign);
        traffic_.removeAircraftFromSim(*x);
    }
    for (int32_t adjId : stand->adjacent) {
        const Stand* adj = airport_.stand(adjId);
        LiveAc* y = liveOnStand(adjId, &ac);
        if (!adj || !y || (y->phase != FlightPhase::Parked && y->phase != FlightPhase::PushingBack)) continue;
        if (distanceNm(adj->lat, adj->lon, stand->lat, stand->lon) > kWingFactor * (y->halfSpan + ac.halfSpan)) continue;
        logLine("{:8}: {:8} removed by parking {} at adjacent and possibly colliding stand {}", adj->name, y->callsign,
                ac.callsign, stand->name);
        traffic_.removeAircraftFromSim(*y);
    }
    makeWay(ac, *stand);
    ac.standLat = stand->lat;
    ac.standLon = stand->lon;
    ac.standHeading = normalizeAngle(stand->heading * kDegToRad);
    ac.standId = stand->id;
    ac.model.cargo = ac.model.cargo || stand->cargo;
    ac.towed = towed || ac.towed;
    while (ac.reports.size() > 1) ac.reports.pop_back();
    setPhase(ac, FlightPhase::Parking);
    traffic_.drive2Stand(ac, stand->lat, stand->lon);
}

// Only flags pending adjustments; the stand itself is not touched here.
void AirportParking::releaseStand(int32_t standId) {
    if (standId) adjustmentsPending_ = true;
}

StandUse AirportParking::useOf(const LiveAc& ac) const {
    StandUse use;
    use.callsign = ac.callsign;
    use.registration = ac.registration;
    // A trailing underscore is cut from the registration before the reference lookup, and
    // reference airline and type values replace the aircraft's own when they are non-zero.
    if (!use.registration.empty() && use.registration.back() == '_') use.registration.pop_back();
    use.airline = ac.airlineIdx;
    use.type = ac.typeIdx;
    if (auto r = reference_.registration(use.registration)) {
        if (r->airline) use.airline = r->airline;
        if (r->type) use.type = r->type;
    }
    return use;
}

void AirportParking::recordStandUse(const LiveAc& ac, int mode) {
    if (!airport_.loaded() || ac.standId == 0) return;
    adjustmentsPending_ = true;
    airport_.lf_addRealStandOption(ac.standId, useOf(ac), mode, day(), halfHour());
}

// A limit of 0 or less disables the check. extra counts aircraft about to park. Unless
// initialLoadOnly is set, the live aircraft parked longest (smallest parkedSince) is removed when
// over the limit. liveParked is counted before that removal, so one call can remove one live and
// one static aircraft.
void AirportParking::checkMaxPark(int extra) {
    if (limit_ <= 0) return;
    const ParkingSettings ps = settings();
    const int32_t liveParked = liveParkedCount();
    if (!ps.initialLoadOnly && liveParked + extra > limit_) {
        LiveAc* longest = nullptr;
        for (LiveAc& x : traffic_.table().records())
            if (x.state == LifeState::Active && x.phase == FlightPhase::Parked && x.standId &&
                (!longest || x.parkedSince < longest->parkedSince))
                longest = &x;
        if (longest) {
            logLine("{:8}: {} live max park exceeded, removed", standName(longest->standId), longest->callsign);
            traffic_.removeAircraftFromSim(*longest);
        }
    }
    int32_t statics = 0;
    StaticAc* earliest = nullptr;
    for (StaticAc& s : traffic_.statics().records()) {
        // Statics already being removed still count toward the limit, but only Active ones can be
        // chosen for removal.
        if (s.state != LifeState::Active && s.state != LifeState::RemovingFromSim) continue;
        ++statics;
        if (s.state == LifeState::Active && (!earliest || s.placedSlot < earliest->placedSlot)) earliest = &s;
    }
    // The newcomer counts here too: it is about to stand.
    if (statics + liveParked + extra > limit_ && earliest) {
        logLine("{:8}: {} static max park exceeded, removed", earliest->standName, earliest->callsign);
        traffic_.removeStaticAircraft(*earliest);
    }
}

void AirportParking::liveParkedCreated(const LiveAc& ac) {
    const std::string name = standName(ac.standId);
    logLine("{:8}: {:8} parks", name, ac.callsign);
    dropCandidates(ac.standId);
    // At most one active static on the same stand is removed.
    for (StaticAc& s : traffic_.statics().records()) {
        if (s.standId == ac.standId && s.state == LifeState::Active) {
            logLine("{:8}: {:8} parks over static {}", name, ac.callsign, s.callsign);
            traffic_.removeStaticAircraft(s);
            break;
        }
    }
}

double AirportParking::firstParkAirportDistanceNm(double lat, double lon) const {
    // 10000 nm stands for no first parking airport.
    if (list_.empty()) return 10000.0;
    const AirportRecord* r = findAirport(list_.entries().front().icao);
    if (!r) return 10000.0;
    return distanceNm(lat, lon, r->latitude, r->longitude);
}

void AirportParking::forget() {
    workList_.clear();
    limit_ = 0;
    pendingOwner_.clear();
    adjustmentPrepared_ = adjustmentsPending_ = false;
}

}  // namespace lks::traffic
