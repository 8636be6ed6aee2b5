// Static parked aircraft: the park airport in sight, the filling of its
// stands from the learned traffic, the placement one by one, the
// adjustments as live aircraft come and go, and the user's own stand.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "core/log.h"
#include "core/parameters.h"
#include "core/run_state.h"
#include "core/status.h"
#include "liveries/code_table.h"
#include "traffic/airport_parking.h"
#include "traffic/geometry.h"

namespace lks::traffic {

namespace {

constexpr double kWingFactor = 1.1;
// A stand counts as under the user only within this many metres.
constexpr double kUserStandMetres = 55.0;
constexpr int32_t kHalfHoursPerWeek = 7 * 48;

// Names the fill pass for the log lines.
const char* passLabel(EntryKind kind, bool anyDay) {
    if (kind == EntryKind::Real) return anyDay ? "week/real" : "real";
    return anyDay ? "week/soft" : "soft";
}

}  // namespace

ParkingSettings ParkingSettings::fromParameters() {
    ParkingSettings s;
    s.airpRangeNm = params::AIRP_RANGE.value();
    s.airpHeightFt = params::AIRP_HEIGHT.value();
    s.parkingPercentage = params::parking_percentage.value();
    s.customParkingPercentage = params::CUSTOM_PARKING_PERCENTAGE.value();
    s.maxParkSel = params::MAX_PARK_SEL.value();
    s.maxFit = params::MAX_FIT.value();
    s.week = params::WEEK.value();
    s.parkSoft = params::PARK_SOFT.value();
    s.random = params::RANDOM.value();
    s.initialLoadOnly = params::INITIAL_LOAD_ONLY.value();
    return s;
}

// An out-of-range weekday falls back to 1.
int32_t AirportParking::day() const {
    const int32_t d = timeSlotWeekday(timeSlot_());
    return d >= 1 && d <= 7 ? d : 1;
}
int32_t AirportParking::halfHour() const { return std::clamp(timeSlotHalfHour(timeSlot_()), 0, 47); }

void AirportParking::readParkAirports(const std::filesystem::path& path) {
    // The path is kept so flightLoaded can write the user's stand back to the list.
    listPath_ = path;
    list_.read(path, [](std::string_view icao) { return isKnownAirport(icao); });
}

bool AirportParking::loadAirport(const AirportRecord& record) {
    // The parked file is read only when the airport file loaded. The change callback runs even
    // when loading failed.
    const bool loaded = airport_.gf_readApf(record);
    // Parked aircraft the user wrote down for this airport are placed as well.
    const auto parkedFile = airport_.folders().airports() / "parked" / (airport_.icao() + ".txt");
    std::error_code ec;
    if (loaded && std::filesystem::is_regular_file(parkedFile, ec)) lf_readParkedFile(parkedFile);
    const ParkAirportEntry* entry = list_.find(record.icao.view());
    userStand_ = entry ? entry->reservedStand : std::string();
    if (airportChanged_) airportChanged_(airport_);
    return loaded;
}

void AirportParking::unloadAirport() {
    // Statics are removed and the work list cleared before the airport data is unloaded.
    removeAllStatics();
    airport_.unload(recorded());
    userStand_.clear();
    limit_ = 0;
    status().update([](StatusFields& f) {
        f.userStand.clear();
        f.staticParkingText.clear();
    });
    if (airportChanged_) airportChanged_(airport_);
}

// Picks the nearest stand within 55 m. Because of <=, of two at equal distance the later in the
// list wins. It returns empty without a loaded airport or user position.
std::string AirportParking::standUnderUser() const {
    const UserView& u = traffic_.user();
    if (!airport_.loaded() || !u.state.positionKnown()) return {};
    const Stand* best = nullptr;
    double bestD = kUserStandMetres;
    for (const Stand& s : airport_.stands()) {
        const double d = distanceMetres(u.state.latitude, u.state.longitude, s.lat, s.lon);
        if (d <= bestD) {
            bestD = d;
            best = &s;
        }
    }
    return best ? best->name : std::string();
}

void AirportParking::setUserStand(const std::string& name) {
    userStand_ = name;
    status().update([&](StatusFields& f) { f.userStand = name; });
}

void AirportParking::checkParkAirport() {
    // Nothing happens between the two halves of parkingAdjustments.
    if (adjustmentPrepared_) return;
    traffic_.refreshUser();
    const UserView& u = traffic_.user();
    if (!u.state.positionKnown()) return;
    const ParkingSettings ps = settings();
    const double lat = u.state.latitude, lon = u.state.longitude;
    if (!airport_.airportSet()) {
        // In the air with no airport set, only the first list entry is considered. It loads when
        // within range and below the height limit.
        if (!u.onGround) {
            if (list_.empty()) return;
            const AirportRecord* first = findAirport(list_.entries().front().icao);
            if (!first) return;
            const double d = distanceNm(lat, lon, first->latitude, first->longitude);
            if (d > ps.airpRangeNm || u.state.altitude > ps.airpHeightFt) return;
            logLine("{} in sight at {:.1F} nm", first->icao.view(), d);
            if (loadAirport(*first)) calculateStaticParking();
            return;
        }
        const AirportRecord* here = findClosestAirport(lat, lon);
        if (!here) {
            // Logged once per miss; the flag is reset when an airport is found.
            if (!groundMissLogged_) logLine("User aircraft on the ground, no RT supported airport in sight");
            groundMissLogged_ = true;
            return;
        }
        groundMissLogged_ = false;
        const bool loaded = loadAirport(*here);
        logLine("User aircraft on the ground at {}{}", here->icao.view(), loaded ? "" : ", no airport file found");
        if (!loaded) return;
        // A reserved stand from the list wins over the stand found under the user.
        setUserStand(userStand_.empty() ? standUnderUser() : userStand_);
        calculateStaticParking();
        return;
    }
    // While the user is on the ground, the loaded airport is kept.
    if (u.onGround) return;
    const AirportRecord& ap = airport_.record();
    const double d = distanceNm(lat, lon, ap.latitude, ap.longitude);
    if (d > ps.airpRangeNm || u.state.altitude > ps.airpHeightFt) {
        logLine("\n{} {} is out of sight ({:.1F} nm), parked aircraft will be removed", "Airport", ap.icao.view(), d);
        unloadAirport();
        return;
    }
    for (const ParkAirportEntry& e : list_.entries()) {
        if (e.icao == airport_.icao()) continue;
        const AirportRecord* other = findAirport(e.icao);
        if (!other) continue;
        const double od = distanceNm(lat, lon, other->latitude, other->longitude);
        // Another listed airport in range and nearer unloads this one. The next calls then load an
        // airport anew.
        if (od <= ps.airpRangeNm && u.state.altitude <= ps.airpHeightFt && od < d) {
            logLine("\n{} {} is in sight ({:.1F} nm), parked aircraft at {} will be removed first", "Airport",
                    other->icao.view(), od, ap.icao.view());
            unloadAirport();
            return;
        }
    }
}

// present counts live parked aircraft, statics not leaving, and queued candidates. For example,
// limit 40 with 10 live, 25 statics and 3 queued asks fill for 2.
void AirportParking::calculateStaticParking() {
    logLine("Calculating static parked aircraft ...");
    const ParkingSettings ps = settings();
    limit_ = parkingLimit(ps.maxParkSel, ps.percentage(), static_cast<int32_t>(airport_.stands().size()));
    int32_t present = liveParkedCount();
    for (const StaticAc& s : traffic_.statics().records())
        if (s.state != LifeState::RemovingFromSim) ++present;
    present += static_cast<int32_t>(workList_.size());
    fill(std::max(0, limit_ - present));
    status().update([&](StatusFields& f) {
        f.staticParkingText =
            fmt::format("{} to place, limit {}, {} stands adjusted", workList_.size(), limit_, airport_.adjustedStands());
    });
}

// Occupied stands are marked first: live aircraft with a stand, statics not leaving, queued
// candidates and the user's stand. The searches then skip them.
void AirportParking::fill(int32_t wanted) {
    if (!airport_.loaded() || wanted <= 0) {
        if (wanted <= 0 && limit_ <= 0) logLine("no parking positions found");
        return;
    }
    const ParkingSettings ps = settings();
    const int32_t d = day(), hh = halfHour();
    std::vector<char> filled(airport_.stands().size(), 0);
    auto indexOf = [&](int32_t id) -> long {
        const Stand* s = airport_.stand(id);
        return s ? s - airport_.stands().data() : -1;
    };
    // Ids with no stand are ignored.
    auto mark = [&](int32_t id) {
        if (long i = indexOf(id); i >= 0) filled[static_cast<size_t>(i)] = 1;
    };
    for (const LiveAc& x : traffic_.table().records())
        if (x.standId) mark(x.standId);
    for (const StaticAc& s : traffic_.statics().records())
        if (s.state != LifeState::RemovingFromSim) mark(s.standId);
    for (const ParkingCandidate& c : workList_) mark(c.standId);
    if (!userStand_.empty())
        if (const Stand* r = airport_.standByName(userStand_)) mark(r->id);
    // s must be an element of airport_.stands(), since its index comes from pointer difference.
    auto skip = [&](const Stand& s) { return filled[static_cast<size_t>(&s - airport_.stands().data())] != 0; };

    struct Pass {
        EntryKind kind;
        bool anyDay;
    };
    // Pass order: real entries today, any weekday, soft today, soft any weekday, each only when
    // enabled.
    std::vector<Pass> passes{{EntryKind::Real, false}};
    if (ps.week) passes.push_back({EntryKind::Real, true});
    if (ps.parkSoft) passes.push_back({EntryKind::Soft, false});
    if (ps.parkSoft && ps.week) passes.push_back({EntryKind::Soft, true});

    std::vector<ParkingCandidate> found;
    // maxFit counts half hours: 6 gives 3.0 hours in the log.
    const double fitHours = ps.maxFit / 2.0;
    for (const Pass& pass : passes) {
        if (static_cast<int32_t>(found.size()) >= wanted) break;
        size_t before = found.size();
        int32_t lastOffset = 0;
        // offset is how many half hours before now the entry may lie. lf_detcs later subtracts it
        // from the placement time.
        for (int32_t offset = 0; offset <= ps.maxFit && static_cast<int32_t>(found.size()) < wanted; ++offset) {
            lastOffset = offset;
            auto proposals = airport_.lf_searchStands(d, hh, offset, pass.kind, pass.anyDay, skip, ps.random, rng_);
            if (ps.random) std::shuffle(proposals.begin(), proposals.end(), rng_);
            for (const StandProposal& p : proposals) {
                if (static_cast<int32_t>(found.size()) >= wanted) break;
                // Each proposal is marked at once, so later offsets and passes skip its stand.
                mark(p.standId);
                found.push_back({p.standId, p.entry.callsign, p.entry.registration, p.entry.airline, p.entry.type,
                                 offset});
            }
        }
        const size_t n = found.size() - before;
        logLine("{} {} position{} found, Max fit={:.1F} hours{}{}", n, passLabel(pass.kind, pass.anyDay),
                n == 1 ? "" : "s", fitHours, pass.anyDay ? "" : fmt::format(", day {}", d),
                fmt::format(", hh:{} or {:.1F} hrs, fit: {:.1F} hour", hh, hh / 2.0, lastOffset / 2.0));
    }
    if (found.empty()) {
        logLine("no parking positions found");
        return;
    }
    const size_t stands = std::max<size_t>(1, airport_.stands().size());
    // Integer percentage: for example, 13 found on 40 stands logs 32.
    logLine("{} positions ({}% vs wanted {}%, with Max fit={:.1F} hours)\n", found.size(),
            found.size() * 100 / stands, ps.percentage(), fitHours);
    // The work list is served from its end: the best fits go last.
    for (auto it = found.rbegin(); it != found.rend(); ++it) workList_.push_back(std::move(*it));
}

// Walks round from the last id and returns the first not held by a static. For example, after 9999
// it tries 1. It returns 0 when all 9999 are taken.
uint32_t AirportParking::nextStaticId() {
    for (int guard = 0; guard < 10000; ++guard) {
        lastStaticId_ = lastStaticId_ % 9999 + 1;  // 1..9999, never 0
        bool used = false;
        for (const StaticAc& s : traffic_.statics().records()) used = used || s.hexid == lastStaticId_;
        if (!used) return lastStaticId_;
    }
    return 0;
}

// Handles one candidate per call. It returns false only on an empty list, so callers loop until
// false even when a candidate is dropped.
bool AirportParking::lf_detcs() {
    if (workList_.empty()) return false;
    ParkingCandidate c = std::move(workList_.back());
    workList_.pop_back();
    const Stand* stand = airport_.stand(c.standId);
    if (!stand) {
        logLine("stand with id {} not found", c.standId);
        return true;
    }
    if (c.callsign.empty()) {
        logLine("{} callsign is empty..", c.registration);
        return true;
    }
    const double halfSpan = reference_.halfSpan(c.type);
    for (const LiveAc& x : traffic_.table().records()) {
        // Aircraft leaving or about to be erased do not block the stand.
        if (x.state == LifeState::RemovingFromSim || x.eraseNow) continue;
        if (x.standId == stand->id && (x.phase == FlightPhase::Parked || x.phase == FlightPhase::Parking)) {
            logLine("{:8}: no static parking for {}, live aircraft {} standing here", stand->name, c.callsign,
                    x.callsign);
            return true;
        }
    }
    for (int32_t adjId : stand->adjacent) {
        const Stand* adj = airport_.stand(adjId);
        if (!adj) continue;
        const double d = distanceNm(adj->lat, adj->lon, stand->lat, stand->lon);
        for (const LiveAc& x : traffic_.table().records()) {
            if (x.standId != adjId || x.state == LifeState::RemovingFromSim) continue;
            if (x.phase != FlightPhase::Parked && x.phase != FlightPhase::Parking &&
                x.phase != FlightPhase::PushingBack)
                continue;
            // Stand centres are compared with 1.1 × the two half spans. For example, stands 0.04
            // nm apart with half spans 0.018 and 0.02 give a limit of 0.0418, so the stand is
            // refused.
            if (d <= kWingFactor * (x.halfSpan + halfSpan)) {
                logLine("{:8}: no static parking for {}, live aircraft {} is adjacent at {}, possibly colliding",
                        stand->name, c.callsign, x.callsign, adj->name);
                return true;
            }
        }
        for (const StaticAc& s : traffic_.statics().records()) {
            if (s.standId != adjId || s.state == LifeState::RemovingFromSim) continue;
            if (d <= kWingFactor * (s.halfSpan + halfSpan)) {
                logLine("{:8}: no static parking for {}, static aircraft {} is adjacent at {}, possibly colliding",
                        stand->name, c.callsign, s.callsign, adj->name);
                return true;
            }
        }
    }
    for (const StaticAc& s : traffic_.statics().records())
        if (s.standId == stand->id && s.state != LifeState::RemovingFromSim) return true;

    StaticAc s;
    s.hexid = nextStaticId();
    if (s.hexid == 0) return true;
    s.callsign = c.callsign;
    s.registration = c.registration;
    s.airlineIdx = c.airline;
    s.typeIdx = c.type;
    const int cat = reference_.category(c.type);
    // A category outside 0..5 becomes kCategoryLarge.
    s.category = cat >= 0 && cat <= 5 ? static_cast<uint32_t>(cat) : kCategoryLarge;
    s.halfSpan = halfSpan;
    s.model = defaultModelData(s.category);
    s.model.cargo = stand->cargo;
    s.standId = stand->id;
    s.standLat = stand->lat;
    s.standLon = stand->lon;
    s.standHeading = normalizeAngle(stand->heading * kDegToRad);
    s.standName = stand->name;
    // The placement slot goes back offset half hours, wrapping to the previous weekday. For
    // example, day 1, hh 2, offset 5 gives hh 45 on day 7, so the slot is 7*48+45=381.
    int32_t d = day(), hh = halfHour() - c.offset;
    if (hh < 0) {
        hh += 48;
        d = d - 1 == 0 ? 7 : d - 1;
    }
    s.placedSlot = d * 48 + hh;
    // Cabin lights are only at non-cargo stands with random on, for 9 of the 10 draws.
    s.cabinLights = !stand->cargo && settings().random && std::uniform_int_distribution<int>(0, 9)(rng_) < 9;

    LiveAc probe;
    // choose takes a LiveAc, so the shared AcHead part of the static is copied into a probe. No
    // livery drops the candidate.
    static_cast<AcHead&>(probe) = s;
    const auto title = liveries_.choose(probe);
    if (!title || title->empty()) return true;
    s.livery = *title;

    sim::AiCreateRequest request;
    request.position.latitude = stand->lat;
    request.position.longitude = stand->lon;
    // The request uses the airport elevation and the stand heading as stored, while standHeading
    // keeps it in radians.
    request.position.altitude = airport_.elevationFt();
    request.position.heading = stand->heading;
    request.position.onGround = 1;
    request.position.airspeed = 0;
    request.callsign = s.callsign;
    request.title = s.livery;
    traffic_.addStaticAircraft(std::move(s), std::move(request));
    return true;
}

void AirportParking::removeAllStatics() {
    workList_.clear();
    // Removal may erase records: walk a copy of the ids.
    std::vector<uint32_t> ids;
    for (const StaticAc& s : traffic_.statics().records()) ids.push_back(s.hexid);
    for (uint32_t id : ids)
        if (StaticAc* s = traffic_.statics().findById(id)) traffic_.removeStaticAircraft(*s);
}

// Works in two calls. The first computes the counts and returns. The second carries them out. For
// example, limit 30, 10 live, 25 statics gives 5 to remove and none to add. With 35 live, moreLive
// is 5 and every static goes.
void AirportParking::parkingAdjustments() {
    if (!airport_.loaded()) return;
    const ParkingSettings ps = settings();
    if (!adjustmentPrepared_) {
        limit_ = parkingLimit(ps.maxParkSel, ps.percentage(), static_cast<int32_t>(airport_.stands().size()));
        const int32_t live = liveParkedCount();
        int32_t statics = 0;
        for (const StaticAc& s : traffic_.statics().records())
            if (s.state != LifeState::RemovingFromSim) ++statics;
        statics += static_cast<int32_t>(workList_.size());
        moreLive_ = std::max(0, live - limit_);
        toRemove_ = moreLive_ > 0 ? statics : std::max(0, statics + live - limit_);
        toAdd_ = std::max(0, limit_ - statics - live);
        if (moreLive_ > 0)
            logLine("Parking adjustments: {} more live ac than wanted", moreLive_);
        else
            logLine("Parking adjustments: {} to be removed, {} to be added\n", toRemove_, toAdd_);
        adjustmentPrepared_ = true;
        return;
    }
    adjustmentPrepared_ = false;
    adjustmentsPending_ = false;
    // The statics placed earliest go first, queued candidates before them.
    while (toRemove_ > 0 && !workList_.empty()) {
        workList_.erase(workList_.begin());
        --toRemove_;
    }
    while (toRemove_ > 0) {
        // Each round takes the lowest placedSlot still staying. Statics already waiting to be
        // removed at creation are skipped.
        StaticAc* earliest = nullptr;
        for (StaticAc& s : traffic_.statics().records())
            if (s.state != LifeState::RemovingFromSim && !s.removeWhenCreated &&
                (!earliest || s.placedSlot < earliest->placedSlot))
                earliest = &s;
        if (!earliest) break;
        traffic_.removeStaticAircraft(*earliest);
        --toRemove_;
    }
    // With initialLoadOnly, live aircraft are never removed for the limit. Otherwise the one
    // parked longest goes first.
    for (; moreLive_ > 0 && !ps.initialLoadOnly; --moreLive_) {
        LiveAc* longest = nullptr;
        for (LiveAc& x : traffic_.table().records())
            if (x.state == LifeState::Active && x.phase == FlightPhase::Parked && x.standId &&
                (!longest || x.parkedSince < longest->parkedSince))
                longest = &x;
        if (!longest) break;
        logLine("live parked {} at {} removed", longest->callsign, standName(longest->standId));
        traffic_.removeAircraftFromSim(*longest);
    }
    // fill recounts the occupied stands itself, after the removals above.
    if (toAdd_ > 0) fill(toAdd_);
    toAdd_ = 0;
}

void AirportParking::halfMinute() {
    const bool due = traffic_.staticRefreshDue();
    const ParkingSettings ps = settings();
    // Refresh runs only when traffic asks for it, an airport is loaded, initialLoadOnly is off and
    // no adjustment is half done.
    if (!due || !airport_.loaded() || ps.initialLoadOnly || adjustmentPrepared_) return;
    logLine("{} will update static parking in {}", "Larkspan_P3D", "a moment");
    calculateStaticParking();
}

void AirportParking::flightLoaded() {
    if (!airport_.loaded()) return;
    const std::string name = standUnderUser();
    if (name.empty()) return;
    setUserStand(name);
    // pendingOwner_ is consumed once by removeStandOwnerConflicts.
    pendingOwner_ = name;
    if (!listPath_.empty()) list_.userParkedAt(listPath_, airport_.icao(), name);
}

void AirportParking::removeStandOwnerConflicts() {
    // One-shot: the pending stand is cleared before any work.
    if (pendingOwner_.empty()) return;
    const Stand* stand = airport_.standByName(pendingOwner_);
    pendingOwner_.clear();
    if (!stand) return;
    dropCandidates(stand->id);
    // With an unknown user span, only the other aircraft's half span is tested.
    const double userSpan = traffic_.user().halfSpanKnown ? traffic_.user().halfSpanNm : 0.0;
    auto conflicts = [&](int32_t standId, double halfSpan) {
        // An aircraft on the stand itself always conflicts. One on an adjacent stand conflicts
        // within the wing margin.
        if (standId == stand->id) return true;
        const Stand* other = airport_.stand(standId);
        return other && std::find(stand->adjacent.begin(), stand->adjacent.end(), standId) != stand->adjacent.end() &&
               distanceNm(other->lat, other->lon, stand->lat, stand->lon) <= kWingFactor * (halfSpan + userSpan);
    };
    for (LiveAc& x : traffic_.table().records()) {
        if (!x.standId || x.state == LifeState::RemovingFromSim || !conflicts(x.standId, x.halfSpan)) continue;
        logLine("{:8}: {:8} removed, the user aircraft stands at {}", standName(x.standId), x.callsign, stand->name);
        traffic_.removeAircraftFromSim(x);
    }
    // Static ids are collected first, since removal may erase records.
    std::vector<uint32_t> ids;
    for (const StaticAc& s : traffic_.statics().records())
        if (s.state != LifeState::RemovingFromSim && conflicts(s.standId, s.halfSpan)) ids.push_back(s.hexid);
    for (uint32_t id : ids) {
        if (StaticAc* s = traffic_.statics().findById(id)) {
            logLine("{:8}: {:8} removed, the user aircraft stands at {}", s->standName, s->callsign, stand->name);
            traffic_.removeStaticAircraft(*s);
        }
    }
}

void AirportParking::endStaticParking() {
    if (!airport_.airportSet()) return;
    unloadAirport();
}

// Each line reads stand,callsign,registration,airline,type. Missing fields become empty and extra
// fields are dropped. '#' lines and blank lines are skipped, and a CR from CRLF files is removed.
// Each candidate is inserted at the front, so lf_detcs serves them in file order. An empty airline
// or type maps to 0.
size_t AirportParking::lf_readParkedFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    size_t added = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        size_t start = 0;
        while (true) {
            const size_t comma = line.find(',', start);
            f.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        f.resize(5);
        const Stand* s = airport_.standByName(f[0]);
        if (!s) {
            logLine("{} {} not found", f[0], f[1]);
            continue;
        }
        ParkingCandidate c;
        c.standId = s->id;
        c.callsign = f[1];
        c.registration = f[2];
        c.airline = f[3].empty() ? 0 : internAirline(f[3]);
        c.type = f[4].empty() ? 0 : internModel(f[4]);
        workList_.insert(workList_.begin(), std::move(c));
        ++added;
    }
    return added;
}

}  // namespace lks::traffic
