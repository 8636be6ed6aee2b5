// New reports into the table: which are dropped, which start a record, which
// are queued for an aircraft, and when a change of identity respawns it.
#include <cmath>

#include "core/log.h"
#include "traffic/geometry.h"
#include "traffic/live_traffic.h"

namespace lks::traffic {

namespace {

constexpr double kMetresPerSecondPerKnot = 1852.0 / 3600.0;
constexpr size_t kMaxQueued = 200;
constexpr double kNearDegrees = 0.00015;  // about 16 m

double trackDiffDeg(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

// A report of a second position source a few seconds late lies behind the
// one before it along the track: taken, it would pull the aircraft back.
bool lagsBehind(const std::deque<TrafficReport>& q, const TrafficReport& report) {
    if (q.empty()) return false;
    const TrafficReport& last = q.back();
    if (!last.airborne || !report.airborne || last.groundSpeed < 50.0) return false;
    const double dt = report.timestamp - last.timestamp;
    double speedMs = last.groundSpeed * kMetresPerSecondPerKnot;
    double track = last.track * kDegToRad;
    if (q.size() >= 2) {
        const TrafficReport& before = q[q.size() - 2];
        const double flown = distanceMetres(before.latitude, before.longitude, last.latitude, last.longitude);
        // A track that does not agree with the path flown cannot tell ahead from behind.
        if (flown >= 50.0 &&
            std::fabs(angleDiff(track, bearingRad(before.latitude, before.longitude, last.latitude, last.longitude))) >
                45.0 * kDegToRad)
            return false;
        // Nor does a speed the positions do not show.
        if (last.timestamp > before.timestamp) speedMs = std::min(speedMs, flown / (last.timestamp - before.timestamp));
    } else {
        speedMs = 0.0;  // with a single report only a step back is certain
    }
    const double expected = speedMs * dt;
    if (dt <= 0.0) return false;
    const double d = distanceMetres(last.latitude, last.longitude, report.latitude, report.longitude);
    const double along = d * std::cos(angleDiff(track, bearingRad(last.latitude, last.longitude, report.latitude,
                                                                  report.longitude)));
    // Behind the last report, or short of half the way the speed flown gives.
    return along < 0.0 || (expected >= 50.0 && along < 0.5 * expected);
}

bool implausibleSpeedJump(double last, double now) {
    if (last > 5.0 && now >= 10.0 * last) return true;
    if (now > 5.0 && last >= 10.0 * now) return true;
    if (last <= 5.0 && now >= 80.0) return true;
    if (now <= 5.0 && last >= 80.0) return true;
    return false;
}

}  // namespace

void LiveTraffic::routeReport(TrafficReport report) {
    LiveAc* ac = table_.findByHexid(report.hexid);
    if (!ac) {
        if (!report.callsign.empty()) {
            for (const LiveAc& other : table_.records())
                if (other.callsign == report.callsign && other.typeIdx == report.typeIdx) return;
        }
        if (auto reg = ports_.reference.registration(report.registration)) {
            if (reg->type != 0) report.typeIdx = reg->type;
            if (report.airlineIdx == 0) report.airlineIdx = reg->airline;
        }
        if (!ports_.reference.isKnownType(report.typeIdx)) return;
        createLiveAc(report);
        return;
    }
    if (ac->state == LifeState::LiveryRespawn || ac->state == LifeState::RemovingFromSim) return;
    if (!ac->reports.empty()) {
        const TrafficReport& last = ac->reports.back();
        if (report.timestamp <= ac->lastReportTime + 1.0) return;
        // Judged against the speed the feed sent, not the 0 written into a
        // repeated position: a roll-out whose position repeats once would
        // otherwise lose every report until it is below 80 kt.
        if (implausibleSpeedJump(ac->lastFeedSpeed, report.groundSpeed)) return;
        if (ac->extraPoints <= 0 && thinningDrops(*ac, last, report)) return;
    }
    if (ac->state == LifeState::Buffer && elevationFilterDrops(report)) return;
    if (!respawn(*ac, report)) return;
    ac->lastReportTime = report.timestamp;
    ac->lastFeedSpeed = report.groundSpeed;
    addReport(*ac, std::move(report));
}

bool LiveTraffic::thinningDrops(const LiveAc&, const TrafficReport& last, const TrafficReport& report) const {
    // The time rule stands for "moved less than 20 m at the reported speed";
    // a ground report that has moved farther than that (its speed missing or
    // left over from the approach) is no slow taxiing and is kept.
    const double dt = report.timestamp - last.timestamp;
    const double speedMs = report.groundSpeed * kMetresPerSecondPerKnot;
    if (report.airborne) {
        if (report.groundSpeed > 120.0 && trackDiffDeg(report.track, last.track) <= 1.0)
            return !(dt > 450.0 / speedMs);
        return false;
    }
    if (report.groundSpeed <= 30.0 && trackDiffDeg(report.track, last.track) <= 2.0 &&
        distanceMetres(last.latitude, last.longitude, report.latitude, report.longitude) <= 20.0) {
        double needed = speedMs > 0.0 ? std::min(15.0, 20.0 / speedMs) : 15.0;
        return !(dt > needed);
    }
    return false;
}

bool LiveTraffic::addReport(LiveAc& ac, TrafficReport report) {
    if (ac.reports.size() > kMaxQueued) {
        removeAircraftFromSim(ac);
        return false;
    }
    if (ac.holding && !ac.reports.empty()) {
        const TrafficReport& f = ac.reports.front();
        if (distanceMetres(f.latitude, f.longitude, report.latitude, report.longitude) >
            settings_.holdingThresholdMeters) {
            ac.holding = false;
            removeAircraftFromSim(ac);
            return false;
        }
    }
    judgeAirGroundFlag(ac, report);
    if (ac.extraPoints <= 0 && lagsBehind(ac.reports, report)) return false;
    if (ac.phase == FlightPhase::Birth) {
        if (ac.reports.empty()) {
            ac.reports.push_back(std::move(report));
            return true;
        }
        if (!jitterAccepts(ac, report)) return false;
        report.dueTick = std::max(report.dueTick, ac.reports.back().dueTick + 1);
        ac.reports.push_back(std::move(report));
        return true;
    }
    if (!checkExtendingSituations(ac, report)) return false;
    if (!ac.reports.empty()) {
        if (!report.airborne && ac.reports.back().samePos) cutStandstill(ac, report);
        report.dueTick = std::max(report.dueTick, ac.reports.back().dueTick + 1);
    }
    if (ac.state == LifeState::Active && ac.groundMode && !ac.takeoffRun && !ac.reports.empty()) {
        const TrafficReport& last = ac.reports.back();
        if (!ac.landingRoll) {
            const bool fast = report.groundSpeed >= 43.0 && last.groundSpeed >= 43.0;
            if ((report.airborne || fast) && ac.phase == FlightPhase::Taxi) startTakeoffRun(ac);
        } else if (report.airborne && last.airborne) {
            // Touched down and went round again.
            setPhase(ac, FlightPhase::Taxi);
            ac.landingRoll = false;
            ac.takeoffRun = true;
            setThrottle(ac, 3);
            setSpoilers(ac, true);
            setFlaps(ac, 1);
            sendLights(ac, true, true, true, true, true, true, true);
            ac.blendFast = 5000;
            ac.blendSlow = 3000;
        }
    }
    ac.reports.push_back(std::move(report));
    if (ac.reports.size() == 2 && ac.reports[0].samePos && ac.reports[1].samePos) {
        ac.reports[0].dueTick = tick_ + 1;
        ac.reports[0].groundSpeed = ac.reports[1].groundSpeed;
    }
    return true;
}

// A standing aircraft starts to move again: the standstill queued before it
// is cut short so that the aircraft does not stand on while the feed moves.
void LiveTraffic::cutStandstill(LiveAc& ac, const TrafficReport& report) {
    auto& q = ac.reports;
    const size_t n = q.size();
    if (!report.samePos) {
        if (n < 3) return;
        const size_t from = n - 3;
        const size_t to = n >= 6 ? n - 6 : 0;
        for (size_t i = from + 1; i-- > to;) {
            if (q[i].samePos) continue;
            const bool recent = q.back().dueTick - q[i].dueTick < 1500;
            const bool near = distanceMetres(q[i].latitude, q[i].longitude, report.latitude, report.longitude) <= 22.0;
            if (recent || near) q.erase(q.begin() + static_cast<std::ptrdiff_t>(i) + 1, q.end());
            break;
        }
    } else {
        bool allSame = true;
        for (const TrafficReport& r : q) allSame = allSame && r.samePos;
        if (allSame && n > 1) q.erase(q.begin() + 1, q.end());
    }
    ac.extensionQueued = std::min<int32_t>(ac.extensionQueued, static_cast<int32_t>(q.size()) - 1);
    if (ac.extensionQueued < 0) ac.extensionQueued = 0;
}

bool LiveTraffic::jitterAccepts(LiveAc& ac, TrafficReport& report) {
    if (ac.reports.empty()) return true;
    const TrafficReport& last = ac.reports.back();
    if (ac.category == kCategoryRotorcraft) return true;
    const bool flying = ac.state == LifeState::Active && !ac.groundMode;
    // A repeated position at speed on the runway is a missing fix, not a stop
    // (an aircraft still waiting in the buffer has no take-off or landing flags yet).
    const bool rolling = ac.takeoffRun || ac.landingRoll || (report.groundSpeed >= 30.0 && last.groundSpeed >= 50.0);
    const double dLat = std::fabs(report.latitude - last.latitude), dLon = std::fabs(report.longitude - last.longitude);
    report.samePos = dLat <= kSamePosDegrees && dLon <= kSamePosDegrees;
    if (!report.samePos && dLat <= kNearDegrees && dLon <= kNearDegrees) {
        if (report.airborne || flying) return false;
        if (rolling && report.groundSpeed > 0.0 && last.groundSpeed >= 50.0) return false;
        report.latitude = last.latitude;
        report.longitude = last.longitude;
        report.altitude = last.altitude;
        report.track = last.track;
        report.heading = last.heading;
        report.hasHeading = last.hasHeading;
        report.verticalRate = last.verticalRate;
        report.groundSpeed = 0.0;
        report.samePos = true;
        return true;
    }
    if (!report.samePos) {
        return !(report.groundSpeed == 0.0 && (ac.takeoffRun || report.airborne) && last.groundSpeed >= 50.0);
    }
    if (report.airborne || flying) return false;
    if (rolling && report.groundSpeed > 0.0 && last.groundSpeed >= 30.0) return false;
    report.groundSpeed = 0.0;
    return true;
}

bool LiveTraffic::respawn(LiveAc& ac, TrafficReport& report) {
    if (ac.takeoffRun || ac.landing) return true;
    if (ac.state == LifeState::Buffer) {
        if (!report.origin.empty()) ac.origin = report.origin;
        if (!report.destination.empty()) ac.destination = report.destination;
        if (!report.callsign.empty() && report.callsign != ac.callsign) {
            ac.callsign = report.callsign;
            ac.shownCallsign = report.callsign;
            ac.extraId.clear();
        }
        if (!report.registration.empty() && report.registration != ac.registration)
            ac.registration = report.registration;
        return true;
    }
    if (ac.state != LifeState::Active || ac.phase == FlightPhase::PushingBack || ac.extraPoints > 0) return true;

    bool again = false;
    if (!report.callsign.empty() && report.callsign != ac.callsign && report.callsign != ac.registration) {
        if (isGhostCallsign(report.callsign)) {
            std::string real = report.callsign.substr(0, report.callsign.size() - 1);
            if (table_.findByCallsign(real, false)) return false;
        } else {
            removeGhostOf(report.callsign);
        }
        ac.callsign = report.callsign;
        ac.shownCallsign = report.callsign;
        ac.extraId.clear();
        again = true;
    } else {
        const bool newReg = !report.registration.empty() && report.registration != ac.registration;
        const bool newOrigin = !report.origin.empty() && report.origin != ac.origin;
        const bool newDest = !report.destination.empty() && report.destination != ac.destination;
        if (newReg) ac.registration = report.registration;
        if (newOrigin || newDest) {
            if (newOrigin) ac.origin = report.origin;
            if (newDest) ac.destination = report.destination;
            if (ac.groundMode && ac.phase != FlightPhase::Parking && ac.phase != FlightPhase::Parked)
                setPhase(ac, FlightPhase::Taxi);
        }
        again = newReg || newOrigin || newDest;
    }
    if (again && settings_.guidChanges) {
        logLine("          {} respawns", acLabel(ac));
        liveryRespawn(ac);
    }
    return true;
}

void LiveTraffic::liveryRespawn(LiveAc& ac) {
    if (ac.reports.empty()) return;
    if (ac.phase == FlightPhase::Parked) {
        TrafficReport first = ac.reports.front();
        first.samePos = true;
        first.groundSpeed = 0.0;
        first.track = ac.heading * kRadToDeg;
        first.heading = ac.heading;
        first.hasHeading = true;
        ac.reports.clear();
        ac.reports.push_back(first);
        // A second standing point, so that the buffer does not take the
        // aircraft for one whose only report has run out.
        first.dueTick = std::max(first.dueTick, tick_) + 1;
        ac.reports.push_back(first);
    } else if (ac.groundMode && ac.reports.front().samePos) {
        // Standing elsewhere: it stands on where it is until its reports move on.
        TrafficReport& first = ac.reports.front();
        first.latitude = ac.lat;
        first.longitude = ac.lon;
        first.groundSpeed = 0.0;
        if (ac.reports.size() < 2) {
            TrafficReport again = first;
            again.dueTick = std::max(first.dueTick, tick_) + 1;
            ac.reports.push_back(again);
        }
    } else {
        TrafficReport& first = ac.reports.front();
        if (samePosition(first.latitude, first.longitude, ac.lat, ac.lon)) first.samePos = true;
    }
    ac.extensionQueued = 0;
    ac.state = LifeState::LiveryRespawn;
    ac.keepPlacement = true;
    if (ac.objectId == 0) {
        logErrorLine("{} removing act {} with objectid=0 ?", "liveryRespawn", acLabel(ac));
        // No object to wait for: straight back to the buffer.
        ac.state = LifeState::Buffer;
        liveryMemory_.erase(ac.hexid);
        ac.livery = {};
        return;
    }
    removals_.push_back(ac.objectId);
}

}  // namespace lks::traffic
