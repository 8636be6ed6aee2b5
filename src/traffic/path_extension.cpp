// Which new reports an aircraft takes in each phase, what it does when the
// feed falls silent (extension points, holding), and the way onto a stand.
#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "traffic/geometry.h"
#include "traffic/live_traffic.h"

namespace lks::traffic {

namespace {
constexpr double deg(double d) { return d * kDegToRad; }
// At 100 ticks a second, 7 × 86400 × 100 gives 60,480,000 ticks.
constexpr Tick kParkedPointTicks = 60480000;  // 7 days
constexpr int kFlapsUp = 0;
// Coverage that ends below this height on a descent ends in a landing.
constexpr double kFinishLandingFeet = 500.0;
// For example, a 20 kt roll-out comes to rest after 5 s.
constexpr double kRollOutDecelKtPerS = 4.0;
}  // namespace

// Decides whether a new report joins the queue (true) or is dropped (false), first by phase and
// then through the landing and jitter checks.
bool LiveTraffic::checkExtendingSituations(LiveAc& ac, TrafficReport& report) {
    switch (ac.phase) {
    case FlightPhase::Parking:
    case FlightPhase::Parked:
        // A buffered parked aircraft skips the stand drift checks.
        if (ac.state == LifeState::Buffer) return false;
        return checkParked(ac, report);
    case FlightPhase::PushingBack:
        // From the second push step on, the first report whose heading differs by at least 1° from
        // the current heading fixes the turn direction; a positive difference means a right turn.
        // When the report has no heading, its track in degrees is converted.
        if (!settings_.straightPbsOnly && ac.pushCounter >= 2 && !ac.pushTurnKnown) {
            const double h = report.hasHeading ? report.heading : report.track * kDegToRad;
            const double diff = angleDiff(ac.heading, h);
            if (std::fabs(diff) >= deg(1.0)) {
                ac.pushTurnRight = diff > 0.0;
                ac.pushTurnKnown = true;
            }
        }
        return false;
    case FlightPhase::PushedBack:
        return checkPushedBack(ac, report);
    default:
        break;
    }
    // A flying aircraft whose new report is on the ground starts its landing.
    if (!ac.groundMode && ac.phase == FlightPhase::Flying && !report.airborne) ac.landing = true;
    if (ac.landing || ac.landingRoll) return checkNewPosDuringLanding(ac, report);
    if (!jitterAccepts(ac, report)) return false;
    // While the aircraft runs on self-made points, an air report bearing 100° or more off the
    // current heading lies behind it and is dropped. Any report that is accepted ends the
    // extension.
    if (ac.extraPoints > 0) {
        if (!ac.groundMode) {
            const double b = bearingRad(ac.lat, ac.lon, report.latitude, report.longitude);
            if (std::fabs(angleDiff(ac.heading, b)) >= deg(100.0)) return false;
        }
        endExtension(ac);
    }
    return true;
}

bool LiveTraffic::checkNewPosDuringLanding(LiveAc& ac, TrafficReport& report) {
    // In the air, only a report at the same position as the last queued one is dropped; on the
    // ground the jitter filter decides.
    if (report.airborne) {
        if (!ac.reports.empty()) {
            const TrafficReport& last = ac.reports.back();
            if (samePosition(last.latitude, last.longitude, report.latitude, report.longitude)) return false;
        }
    } else if (!jitterAccepts(ac, report)) {
        return false;
    }
    if (ac.extraPoints > 0) endExtension(ac);
    return true;
}

bool LiveTraffic::checkParked(LiveAc& ac, TrafficReport& report) {
    ac.reportedAtStand = true;
    const double d = distanceMetres(ac.standLat, ac.standLon, report.latitude, report.longitude);
    // A stand reached from Parking gets twice the radius, 170 m instead of 85 m.
    const double limit = ac.prevPhase == FlightPhase::Parking ? 170.0 : 85.0;
    // This is the half span in metres, used as the drift scale.
    const double span = ac.halfSpan * kMetresPerNm;
    if (d <= limit) {
        ac.parkedSince = now();
        // A driftFirst below zero means the drift is not yet measured (arriveAtStand sets it to
        // -1).
        if (ac.driftFirst < 0.0) {
            ac.driftFirst = ac.driftMax = d;
        } else if (d >= ac.driftMax + 3.0) {
            ac.driftMax = d;
            ++ac.driftCount;
            if ((ac.driftCount > 2 && d >= ac.driftFirst + span / 2.0) || d > ac.driftFirst + span) leaveStand(ac);
        } else if (d <= ac.driftMax - 3.0) {
            ac.driftCount = 0;
        }
        // While within the radius the aircraft stays parked, even when it has just left the stand,
        // so the report is dropped.
        return false;
    }
    // An aircraft still rolling onto the stand and reported outside the radius goes back to
    // taxiing and takes the report.
    if (ac.phase == FlightPhase::Parking) {
        setPhase(ac, FlightPhase::Taxi);
        report.samePos = false;
        return true;
    }
    // A parked aircraft reported more than 200 m away is removed from the simulator rather than
    // driven there. Between the radius and 200 m it leaves the stand and takes the report.
    if (d > 200.0) {
        ports_.stands.recordStandUse(ac, 3);
        if (ac.standId) ports_.stands.releaseStand(ac.standId);
        ac.standId = 0;
        removeAircraftFromSim(ac);
        return false;
    }
    report.samePos = false;
    leaveStand(ac);
    return true;
}

void LiveTraffic::leaveStand(LiveAc& ac) {
    // The leavingStand flag makes this run once.
    if (ac.leavingStand) return;
    ac.leavingStand = true;
    if (ac.extraPoints > 0) {
        Tick parkedTicks = 0;
        // A parked point falls due kParkedPointTicks after it was queued, so this gives the time
        // since it was queued. Example: queued at tick 1,000,000 (due 61,480,000); at tick
        // 1,300,000 this is 300,000 ticks, or 50 minutes at 6000 ticks a minute.
        if (!ac.reports.empty() && ac.reports.back().dueTick >= kParkedPointTicks)
            parkedTicks = tick_ + kParkedPointTicks - std::min(ac.reports.back().dueTick, tick_ + kParkedPointTicks);
        const double minutes = static_cast<double>(parkedTicks) / 6000.0;
        double limit = 0.0;
        if (ac.category == kCategoryBuzjets) limit = 15.0;
        if (ac.category == kCategoryLarge) limit = 25.0;
        if (ac.category == kCategoryHeavy) limit = 60.0;
        // An aircraft that came from the runway and stood for less than its category's limit
        // counts as towed. Categories without a limit are never towed.
        if (ac.fromRunway && minutes < limit) ac.towed = true;
        ac.fromRunway = false;
        endExtension(ac);
    }
    ports_.stands.recordStandUse(ac, 2);
    if (ac.standId) ports_.stands.releaseStand(ac.standId);
    ac.standId = 0;
}

bool LiveTraffic::checkPushedBack(LiveAc& ac, TrafficReport& report) {
    const double d = distanceMetres(ac.lat, ac.lon, report.latitude, report.longitude);
    // The scale is the half span in metres, at least 5 m. With 20 m, a report is taken when it is
    // over 55 m away and further than the last one, or over 120 m away in any case.
    const double span = std::max(ac.halfSpan * kMetresPerNm, 5.0);
    if ((d > 2.75 * span && d > ac.lastDrift) || d > 6.0 * span) {
        report.samePos = false;
        endExtension(ac);
        setPhase(ac, FlightPhase::Taxi);
        ac.standLat = ac.standLon = ac.standHeading = 0.0;
        ac.standId = 0;
        ac.holding = false;
        return true;
    }
    // Otherwise the aircraft holds, and the distance is kept so the next report can be compared
    // with it.
    if (!ac.holding) {
        ac.holding = true;
        ac.holdingSinceTick = tick_;
    }
    ac.lastDrift = d;
    return false;
}

void LiveTraffic::endExtension(LiveAc& ac) {
    auto& q = ac.reports;
    if (ac.extraPoints > 0) {
        // Drop the self-made points behind the front; the front is left at once.
        int32_t drop = std::min<int32_t>(ac.extensionQueued, static_cast<int32_t>(q.size()) - 1);
        for (; drop > 0; --drop) q.pop_back();
        if (!q.empty()) q.front().dueTick = tick_ + 1;
        ac.blendSlow = 3000;
        ac.blendFast = ac.takeoffRun ? 5000 : 3000;
    }
    ac.extraPoints = 0;
    ac.extensionQueued = 0;
    ac.holding = false;
}

// Builds one self-made report that carries the last queued report forward for `seconds` along the
// current heading.
TrafficReport LiveTraffic::extensionPoint(const LiveAc& ac, double seconds) const {
    TrafficReport p = ac.reports.empty() ? TrafficReport{} : ac.reports.back();
    const double ground = groundUnder(ac);
    // A descent that ends low, or a landing already begun, is finished: down
    // to the runway, then a roll-out that slows to a stop.
    const bool landing = ac.landing || ac.landingRoll ||
                         (p.airborne && p.verticalRate < 0.0 && p.altitude - ground < kFinishLandingFeet);
    double v0 = ac.speed, v1 = v0;  // negative while pushing back
    if (landing && !p.airborne) {
        v0 = p.groundSpeed;
        // A ground landing point slows from the last ground speed at 4 kt a second, never below
        // zero.
        v1 = std::max(0.0, v0 - kRollOutDecelKtPerS * seconds);
    }
    // The distance is the mean speed over the interval. Example: 3 s of roll-out from 20 kt ends
    // at 8 kt; a mean of 14 kt gives 14 × 3 / 3600 NM.
    const double feet = seconds * (v0 + v1) / 2.0 * kFeetPerNm / 3600.0;
    // The aircraft's own position is used only when the queue is empty.
    LatLon to = destination(ac.lat, ac.lon, ac.heading, feet);
    if (!ac.reports.empty()) {
        // Continue from the last queued point along the current heading.
        const TrafficReport& last = ac.reports.back();
        to = destination(last.latitude, last.longitude, ac.heading, feet);
    }
    p.latitude = to.lat;
    p.longitude = to.lon;
    p.groundSpeed = std::fabs(v1);
    p.track = ac.heading * kRadToDeg;
    p.hasHeading = false;
    p.samePos = false;
    if (p.airborne) {
        // The vertical rate is in feet per minute, hence the division by 60.
        p.altitude += p.verticalRate * seconds / 60.0;
        // A landing point at or below the ground is put on the ground with zero altitude and zero
        // vertical rate.
        if (landing && p.altitude - ground <= 0.0) {
            p.airborne = false;
            p.altitude = 0.0;
            p.verticalRate = 0.0;
        }
    }
    p.timestamp += seconds;
    const Tick base = ac.reports.empty() ? tick_ : std::max(ac.reports.back().dueTick, tick_);
    // Example: an 8 s point falls due 800 ticks after the later of the last due tick and now.
    p.dueTick = base + static_cast<Tick>(seconds * 100.0);
    return p;
}

// Adds at most one self-made point when the queue needs more, returning true when a point was
// added. extraPoints above zero counts the points still allowed, and -1 means no more points.
bool LiveTraffic::extendPath(LiveAc& ac) {
    auto& q = ac.reports;
    if (ac.phase == FlightPhase::Parking) {
        arriveAtStand(ac);
        // Arriving at a stand can remove the aircraft, and then no point is added.
        if (ac.state != LifeState::Active) return false;
    }
    if (ac.groundMode && ac.landingRoll && !q.empty() && ac.extraPoints >= 0) {
        // The reports ended on the runway: roll out to a stop and go, never
        // holding there.
        if (q.back().groundSpeed <= 0.5) {
            // A roll-out that is already at 0.5 kt or less stops for good, so extension ends with
            // -1.
            ac.extraPoints = -1;
            return false;
        }
        q.push_back(extensionPoint(ac, 3.0));
        ac.extraPoints = std::max(ac.extraPoints, 1);
        ++ac.extensionQueued;
        return true;
    }
    if ((ac.phase == FlightPhase::Taxi || ac.phase == FlightPhase::PushedBack) && !ac.takeoffRun && !ac.landingRoll) {
        const double sumFactor = 1.2;
        for (const LiveAc& other : table_.records()) {
            // Holding on a taxiway lasts only while no other active taxiing aircraft is within 1.2
            // times the sum of the two half spans.
            if (&other == &ac || other.state != LifeState::Active || !other.groundMode ||
                other.phase != FlightPhase::Taxi || other.objectId == ac.objectId)
                continue;
            const double limit = sumFactor * (ac.halfSpan + other.halfSpan);
            if (distanceNm(ac.lat, ac.lon, other.lat, other.lon) <= limit) {
                ac.holding = false;
                return false;
            }
        }
        if (!ac.holding) {
            ac.holding = true;
            ac.holdingSinceTick = tick_;
        } else if (settings_.airborneOnly ||
                   static_cast<double>(tick_ - ac.holdingSinceTick) / 6000.0 > settings_.maxHoldingMinutes) {
            return false;
        }
        if (q.empty()) return false;
        TrafficReport copy = q.front();
        copy.samePos = true;
        copy.groundSpeed = 0.0;
        // A holding point repeats the front at zero speed and falls due 3 s (300 ticks) after the
        // later of the last due tick and now.
        copy.dueTick = std::max(q.back().dueTick, tick_) + 300;
        q.push_back(copy);
        ac.extraPoints = 1;
        ac.extensionQueued = 1;
        return true;
    }
    if (ac.extraPoints < 0) return false;
    // The budget counts down on each call; when it reaches 1, the next call ends extension without
    // adding a point. So n points are added: 8 of 8 s (64 s) in the air, 10 of 3 s (30 s) on the
    // ground, and a single point for a parked aircraft.
    if (ac.extraPoints == 1) {
        ac.extraPoints = -1;
        return false;
    }
    if (ac.extraPoints > 1) {
        --ac.extraPoints;
    } else {
        int n = 0;
        if (!categoryShown(ac.category)) {
            n = 0;
        } else if (!ac.groundMode) {
            auto airport = ports_.stands.loadedAirport();
            const double elevation = airport ? airport->elevationFt : 0.0;
            const auto& u = user_.state;
            // No air extension is made within 0.5 NM of the range edge. In airborne-only mode,
            // none is made within 1000 ft of the loaded airport's elevation (taken as 0 when no
            // airport is loaded).
            if (u.positionKnown() && distanceNm(u.latitude, u.longitude, ac.lat, ac.lon) >= settings_.range - 0.5)
                n = 0;
            else if (settings_.airborneOnly && std::fabs(ac.alt - elevation) < 1000.0)
                n = 0;
            else
                n = 8;
        } else {
            n = ac.phase == FlightPhase::Parked ? 1 : 10;
        }
        if (n == 0) {
            ac.extraPoints = -1;
            return false;
        }
        ac.extraPoints = n;
    }
    if (q.empty()) return false;
    if (ac.phase == FlightPhase::Parked) {
        TrafficReport p = q.back();
        // The stand coordinates are used when there is a stand id or a nonzero stand coordinate;
        // otherwise the last report's position is kept.
        p.latitude = ac.standId || ac.standLat != 0.0 ? ac.standLat : p.latitude;
        p.longitude = ac.standId || ac.standLon != 0.0 ? ac.standLon : p.longitude;
        p.samePos = true;
        p.groundSpeed = 0.0;
        // This parked point falls due 7 days from now, which leaveStand uses to work out the time
        // parked.
        p.dueTick = tick_ + kParkedPointTicks;
        q.push_back(p);
    } else {
        q.push_back(extensionPoint(ac, ac.groundMode ? 3.0 : 8.0));
    }
    ++ac.extensionQueued;
    return true;
}

void LiveTraffic::arriveAtStand(LiveAc& ac) {
    // An aircraft bound for an excluded stand is removed from the simulator instead of parking.
    if (ac.standId && ports_.stands.standExcluded(ac.standId)) {
        removeAircraftFromSim(ac);
        return;
    }
    // More than 2 m short of the stand, the aircraft keeps taxiing.
    if (distanceMetres(ac.lat, ac.lon, ac.standLat, ac.standLon) > 2.0) {
        setPhase(ac, FlightPhase::Taxi);
        return;
    }
    setPhase(ac, FlightPhase::Parked);
    if (ac.towed) logLine("          towed aircraft {} parks", acLabel(ac));
    ac.towed = false;
    ac.heading = ac.standHeading;
    if (!ac.reports.empty()) {
        TrafficReport& f = ac.reports.front();
        f.samePos = true;
        f.groundSpeed = 0.0;
    }
    ac.parkedSince = now();
    // This resets the drift tracking that checkParked uses, with -1 meaning not yet measured.
    ac.driftFirst = -1.0;
    ac.driftMax = 0.0;
    ac.driftCount = 0;
    ac.extraPoints = 0;
    ac.extensionQueued = 0;
    ports_.sim.engineStop(ac.objectId);
    // On the stand, the nav lights follow the setting, the logo and cabin lights are on, and the
    // rest are off.
    sendLights(ac, settings_.navLightsWhileParked, false, false, false, false, true, true);
    setFlaps(ac, kFlapsUp);
    logLine("{:8}: {:8} arrived at stand", ports_.stands.standName(ac.standId), ac.callsign);
    landed_.push_back(ac.hexid);
    ports_.stands.recordStandUse(ac, 0);
    ports_.stands.checkMaxPark(0);
}

void LiveTraffic::drive2Stand(LiveAc& ac, double standLat, double standLon) {
    auto& q = ac.reports;
    if (q.empty()) {
        logLine("{} empty sz?", "drive2Stand");
        return;
    }
    double taxi = ac.model.taxiSpeed;
    // A taxi speed of zero, a negative value or NaN falls back to the category default.
    if (!(taxi > 0.0)) taxi = defaultModelData(ac.category).taxiSpeed;
    TrafficReport& last = q.back();
    last.groundSpeed = taxi;
    const double d = distanceNm(last.latitude, last.longitude, standLat, standLon);
    // 360000 is 3600 s times 100 ticks, so 0.1 NM at 15 kt gives 2400 ticks (24 s). The point is
    // never less than 1 s away.
    const Tick ticks = std::max<Tick>(100, static_cast<Tick>(d * 360000.0 / taxi));
    TrafficReport p = last;
    p.latitude = standLat;
    p.longitude = standLon;
    p.samePos = false;
    p.groundSpeed = taxi;
    p.track = bearingRad(last.latitude, last.longitude, standLat, standLon) * kRadToDeg;
    p.dueTick = std::max(last.dueTick, tick_) + ticks;
    q.push_back(p);
    // Clearing the counters stops endExtension from later dropping this stand point as a self-made
    // one.
    ac.extraPoints = 0;
    ac.extensionQueued = 0;
}

}  // namespace lks::traffic
