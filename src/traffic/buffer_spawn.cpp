// A new aircraft waits in the buffer until its first report is nearly due;
// then the checks below decide whether it is created, waits, or is dropped.
#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "traffic/geometry.h"
#include "traffic/live_traffic.h"

namespace lks::traffic {

namespace {
// handleBuffer holds a newborn aircraft, dropping its oldest report, while more than this many
// create requests wait in the queue: with 11 queued it waits, with 10 it goes on.
constexpr size_t kMaxQueuedCreations = 10;
}

// The light, high-performance and rotorcraft categories each follow their own settings switch; any
// other category is shown only when its value is not above kCategoryRotorcraft.
bool LiveTraffic::categoryShown(uint32_t category) const {
    switch (category) {
    case kCategoryLight:
        return settings_.lightAircraft;
    case kCategoryHighPerf:
        return settings_.highPerfAircraft;
    case kCategoryRotorcraft:
        return settings_.helicopters;
    default:
        return category <= kCategoryRotorcraft;
    }
}

// Drops a report that sits between 0 and 10000 ft and within 108 ft of the loaded airport's
// elevation: with the airport at 500 ft, a report at 580 ft is dropped and one at 620 ft is kept.
// With no airport loaded the elevation is -1000 ft, so no positive altitude comes within 108 ft of
// it and nothing is dropped.
bool LiveTraffic::elevationFilterDrops(const TrafficReport& report) const {
    auto airport = ports_.stands.loadedAirport();
    const double elevation = airport ? airport->elevationFt : -1000.0;
    return report.altitude > 0.0 && report.altitude < 10000.0 && std::fabs(report.altitude - elevation) <= 108.0;
}

// Returns nullptr when the type's category is outside 0..5, is switched off, or the report fails
// the elevation filter; otherwise it appends a Buffer-state record in the Birth phase, holding
// this report as its only queued report.
LiveAc* LiveTraffic::createLiveAc(const TrafficReport& report) {
    const int category = ports_.reference.category(report.typeIdx);
    if (category < 0 || category > 5) return nullptr;
    if (!categoryShown(static_cast<uint32_t>(category))) return nullptr;
    if (elevationFilterDrops(report)) return nullptr;

    LiveAc ac;
    ac.airlineIdx = report.airlineIdx;
    ac.typeIdx = report.typeIdx;
    ac.origin = report.origin;
    ac.destination = report.destination;
    ac.callsign = report.callsign;
    ac.shownCallsign = report.callsign;
    ac.extraId.clear();
    ac.registration = report.registration;
    ac.hexid = report.hexid;
    ac.category = static_cast<uint32_t>(category);
    ac.halfSpan = ports_.reference.halfSpan(report.typeIdx);
    // Called once the identity, category and half span are filled in, because it is handed the
    // whole record.
    ac.model = ports_.liveries.modelData(ac);
    ac.state = LifeState::Buffer;
    ac.phase = FlightPhase::Birth;
    ac.prevPhase = FlightPhase::Birth;
    ac.throttleIdx = 5;
    ac.flapsIdx = 4;
    ac.lastReportTime = report.timestamp;
    ac.lastFeedSpeed = report.groundSpeed;
    ac.reports.push_back(report);
    return &table_.append(std::move(ac));
}

// Returns true when the record is to be erased (eraseNow set) and false while it should stay
// buffered. The checks run in order, and most of the waiting paths drop the front report, so the
// aircraft catches up with its stream.
bool LiveTraffic::handleBuffer(LiveAc& ac) {
    if (ac.reports.empty()) {
        ac.eraseNow = true;
        return true;
    }
    {
        const TrafficReport& f = ac.reports.front();
        const bool groundMoving = !f.airborne && !f.samePos && f.groundSpeed > 0.0;
        // Waits until the first report is nearly due: 300 ticks ahead for a moving ground
        // aircraft, 100 otherwise. With dueTick 1000, a taxiing aircraft goes on from tick 700 and
        // any other from tick 900.
        if (tick_ + (groundMoving ? 300 : 100) < f.dueTick) return false;
    }
    // A single report gives nothing to move towards, and spawnLiveAc needs at least two, so it is
    // dropped.
    if (ac.reports.size() == 1) {
        ac.eraseNow = true;
        return true;
    }
    // A ghost callsign already listed in ghosts_ was removed in favour of its real aircraft and is
    // not created again.
    if (isGhostCallsign(ac.callsign) && std::find(ghosts_.begin(), ghosts_.end(), ac.callsign) != ghosts_.end()) {
        ac.eraseNow = true;
        return true;
    }
    bool anyAir = false, anyGround = false;
    // A queue that mixes airborne and ground reports loses its oldest report and waits until the
    // reports agree.
    for (const TrafficReport& r : ac.reports) (r.airborne ? anyAir : anyGround) = true;
    if (anyAir && anyGround) {
        ac.reports.pop_front();
        return false;
    }
    if (userConflictHolds(ac)) return false;
    // Only Birth-phase aircraft are throttled here; a livery respawn keeps its phase and is not
    // held.
    if (liveCreations_.size() > kMaxQueuedCreations && ac.phase == FlightPhase::Birth) {
        ac.reports.pop_front();
        return false;
    }
    // A maximum of zero or less allows no live aircraft at all.
    if (settings_.maxLiveSel <= 0) {
        ac.eraseNow = true;
        return true;
    }
    // Counts active aircraft, those waiting on the adding stack and queued create requests. At the
    // limit, makeRoomFor must remove a farther active aircraft or the newcomer is dropped.
    const size_t busy = activeLiveCount() + addingStack_.size() + liveCreations_.size();
    if (busy >= static_cast<size_t>(settings_.maxLiveSel) && !makeRoomFor(ac)) {
        ac.eraseNow = true;
        return true;
    }
    if (!settings_.blockCallsign.empty() && settings_.blockCallsign == ac.callsign) {
        ac.eraseNow = true;
        return true;
    }
    // May replace an invalid callsign with the registration, so the callsign and no-livery checks
    // come after it.
    completeIdentity(ac);
    if (!validCallsign(ac.callsign) || noLivery_.count(ports_.liveries.noLiveryKey(ac)) > 0) {
        ac.eraseNow = true;
        return true;
    }
    // A ghost callsign is its base callsign plus one trailing character; while the base aircraft
    // is in the table, the ghost is dropped.
    if (isGhostCallsign(ac.callsign) &&
        table_.findByCallsign(ac.callsign.substr(0, ac.callsign.size() - 1), false) != nullptr) {
        ac.eraseNow = true;
        return true;
    }
    // spawnLiveAc can set eraseNow when no livery is found or parkedStart asks for erasure, so its
    // flag is the result.
    spawnLiveAc(ac);
    return ac.eraseNow;
}

// On a hold, the aircraft is flagged userConflict and its front report is dropped, so it stays
// buffered and is checked again against later reports. On the ground the flag keeps the hold going
// while either side moves.
bool LiveTraffic::userConflictHolds(LiveAc& ac) {
    const UserAircraftState& u = user_.state;
    if (!u.positionKnown()) return false;
    const TrafficReport& f = ac.reports.front();
    bool hold = false;
    if (user_.onGround) {
        if (!settings_.collisionUserGnd) return false;
        const double d = distanceMetres(u.latitude, u.longitude, f.latitude, f.longitude);
        // Once flagged, it stays held while the user moves faster than 8, or while the newcomer is
        // on the ground and either moves faster than 8 or is within 500 m.
        if (ac.userConflict && (u.groundSpeed > 8.0 || (!f.airborne && (f.groundSpeed > 8.0 || d < 500.0)))) hold = true;
        // Any ground newcomer within 150 m of a grounded user is held, flagged or not.
        if (!f.airborne && d <= 150.0) hold = true;
    } else {
        if (!settings_.collisionUserAir) return false;
        // airConflict takes radians: the reported heading when present, else the track converted
        // from degrees.
        const double heading = f.hasHeading ? f.heading : f.track * kDegToRad;
        hold = airConflict(f.latitude, f.longitude, f.altitude, heading, true);
    }
    if (!hold) return false;
    ac.userConflict = true;
    ac.reports.pop_front();
    return true;
}

bool LiveTraffic::makeRoomFor(const LiveAc& newcomer) {
    const UserAircraftState& u = user_.state;
    const TrafficReport& f = newcomer.reports.front();
    const double dNew = distanceNm(u.latitude, u.longitude, f.latitude, f.longitude);
    LiveAc* best = nullptr;
    double bestD = dNew;
    for (LiveAc& ac : table_.records()) {
        if (ac.state != LifeState::Active) continue;
        const double d = distanceNm(u.latitude, u.longitude, ac.lat, ac.lon);
        if (d > bestD + 0.1) {
            best = &ac;
            bestD = d;
        }
    }
    if (!best) return false;
    removeAircraftFromSim(*best);
    return true;
}

// A registration record overrides the airline when nonzero and fills the type only when it is
// unknown. An invalid callsign falls back to the registration, and the airline is derived from the
// callsign as the last resort.
void LiveTraffic::completeIdentity(LiveAc& ac) {
    if (auto reg = ports_.reference.registration(ac.registration)) {
        if (reg->airline != 0) ac.airlineIdx = reg->airline;
        if (ac.typeIdx == 0 && reg->type != 0) ac.typeIdx = reg->type;
    }
    if (!validCallsign(ac.callsign) && !ac.registration.empty()) {
        ac.callsign = ac.registration;
        ac.shownCallsign = ac.registration;
    }
    if (ac.airlineIdx == 0) ac.airlineIdx = ports_.reference.airlineOfCallsign(ac.callsign);
}

void LiveTraffic::spawnLiveAc(LiveAc& ac) {
    // Only logged, because handleBuffer already drops single-report queues.
    if (ac.reports.size() < 2) {
        logLine("{} sz:{}", "spawnLiveAc", ac.reports.size());
        return;
    }
    auto& q = ac.reports;
    // When the second report repeats the first position, the first is marked stationary too and
    // their speeds are zeroed, so the aircraft does not creep between identical points; the third
    // is zeroed when it also repeats.
    if (q[1].samePos) {
        q[0].samePos = true;
        q[0].groundSpeed = 0.0;
        q[1].groundSpeed = 0.0;
        if (q.size() > 2 && q[2].samePos) q[2].groundSpeed = 0.0;
    } else {
        q[0].samePos = false;
    }
    // The livery is remembered per hexid, so a respawn gets the same one. When none can be chosen
    // and a registration is known, its key goes into noLivery_, and later buffers with that key
    // are dropped in handleBuffer.
    if (ac.livery.empty()) {
        auto remembered = liveryMemory_.find(ac.hexid);
        if (remembered != liveryMemory_.end()) {
            ac.livery = remembered->second;
        } else if (auto chosen = ports_.liveries.choose(ac)) {
            ac.livery = *chosen;
            liveryMemory_[ac.hexid] = *chosen;
        } else {
            if (!ac.registration.empty()) noLivery_.insert(ports_.liveries.noLiveryKey(ac));
            ac.eraseNow = true;
            return;
        }
    }
    if (ac.keepPlacement && ac.phase != FlightPhase::Birth) {
        // A livery respawn: the phase it had and the place where it was.
    } else if (q.front().airborne) {
        setPhase(ac, FlightPhase::Flying);
    } else if (ports_.stands.standsKnown() && ports_.stands.parkedStart(ac)) {
        // parkedStart may itself ask for the aircraft to be erased.
        if (ac.eraseNow) return;
        setPhase(ac, FlightPhase::Parked);
        ac.parkedSince = now();
        // A parked start keeps only its first report, moved exactly onto the stand with the stand
        // heading (radians, converted to degrees for the track) and zero speed.
        q.erase(q.begin() + 1, q.end());
        TrafficReport& first = q.front();
        first.latitude = ac.standLat;
        first.longitude = ac.standLon;
        first.track = ac.standHeading * kRadToDeg;
        first.heading = ac.standHeading;
        first.hasHeading = true;
        first.samePos = true;
        first.groundSpeed = 0.0;
        ac.driftFirst = -1.0;
        ac.driftCount = 0;
        ports_.stands.recordStandUse(ac, 1);
        ports_.stands.checkMaxPark(1);
    } else {
        if (ac.eraseNow) return;
        // A ground aircraft that gets no stand and whose next report repeats the position drops
        // its first report and stays in Buffer, to be tried again next tick.
        if (q[1].samePos) {
            q.pop_front();
            return;
        }
        setPhase(ac, FlightPhase::Taxi);
    }
    // Placement is prepared before the state changes to Adding2Sim and the hexid is pushed, since
    // handleAddingStack reads the position when building the create request.
    prepareFirstPlacement(ac);
    ac.state = LifeState::Adding2Sim;
    addingStack_.push_back(ac.hexid);
    if (!isGhostCallsign(ac.callsign)) removeGhostOf(ac.callsign);
}

// The ghost is the callsign with "_" appended. It is listed in ghosts_ only once, so buffered
// copies with that callsign are dropped from then on.
void LiveTraffic::removeGhostOf(const std::string& callsign) {
    if (callsign.empty()) return;
    const std::string ghost = callsign + "_";
    LiveAc* g = table_.findByCallsign(ghost, true);
    if (!g) return;
    if (g->phase == FlightPhase::Parked)
        logLine("{:8}: {:8} is a ghost and will be removed, continue with {}", ports_.stands.standName(g->standId), ghost,
                callsign);
    else
        logLine("{:8} is a ghost and will be removed, continue with {}", ghost, callsign);
    if (std::find(ghosts_.begin(), ghosts_.end(), ghost) == ghosts_.end()) ghosts_.push_back(ghost);
    removeAircraftFromSim(*g);
}

}  // namespace lks::traffic
