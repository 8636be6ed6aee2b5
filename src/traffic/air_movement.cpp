// Moving one aircraft towards its next report: the start of each leg, the
// per-tick step in the air, the take-off sequence, the flare and touchdown.
#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "traffic/geometry.h"
#include "traffic/live_traffic.h"

namespace lks::traffic {

namespace {

constexpr double deg(double d) { return d * kDegToRad; }
constexpr double kGravity = 9.80665;
constexpr double kMsPerKnot = 1852.0 / 3600.0;
constexpr int32_t kMinLegTicks = 25;
// The most a leg may climb or sink beyond the reported vertical rate to meet
// its report's altitude; a larger difference is made up over the next legs.
constexpr double kMaxCorrectionFpm = 1500.0;
// Below this height a single report on the ground between airborne ones can
// be a touch of the runway; above it, it is a glitch of the air/ground flag.
constexpr double kTouchHeightFeet = 100.0;
constexpr double kBarometricMarginFeet = 1500.0;
constexpr double kSteepestFps = 50.0;  // 3000 ft a minute

double moveTowards(double value, double target, double maxStep) {
    const double d = target - value;
    if (std::fabs(d) <= maxStep) return target;
    return value + (d > 0 ? maxStep : -maxStep);
}

// Pitch for a vertical rate, as the simulator counts it (negative is nose up).
double pitchForRate(double fpm) {
    double vr = fpm;
    if (vr > 2400.0) vr = 2400.0;
    if (vr < 0.0) vr = std::max(vr, -3000.0) / 2.0;
    return deg(-3.0) - deg(2.2) * vr / 600.0;
}

}  // namespace

void LiveTraffic::nextPosMain(LiveAc& ac) {
    auto& q = ac.reports;
    for (int guard = 0; guard < 16; ++guard) {
        while (q.size() < 2) {
            if (!extendPath(ac)) {
                removeAircraftFromSim(ac);
                return;
            }
        }
        if (ac.groundMode || ac.category == kCategoryRotorcraft) break;
        while (q.size() >= 2 && q[1].samePos) {
            q.erase(q.begin() + 1);
            if (ac.extensionQueued > 0) --ac.extensionQueued;
        }
        if (q.size() >= 2) break;
    }
    if (q.size() < 2) return;

    settleAirGroundFlag(ac);
    if (ac.phase == FlightPhase::TakeOff && !q[0].airborne && !q[1].airborne &&
        (ac.takeoffCounter > 0 || ac.heightAboveGround < kTouchHeightFeet))
        backOnTheGround(ac);
    const bool mayLiftOff = ac.phase == FlightPhase::Taxi || ac.phase == FlightPhase::Flying ||
                            ac.phase == FlightPhase::TakeOff || ac.phase == FlightPhase::Birth;
    // Any airborne report ahead lifts a ground aircraft off: a take-off, or a
    // touch-and-go or balked landing after a touchdown.
    if (ac.groundMode && q[1].airborne && mayLiftOff && ac.category != kCategoryRotorcraft) beginTakeoffSequence(ac);

    {
        TrafficReport& front = q[0];
        TrafficReport& second = q[1];
        if (samePosition(front.latitude, front.longitude, second.latitude, second.longitude)) second.samePos = true;
        if (!second.samePos) ac.legBearing = bearingRad(front.latitude, front.longitude, second.latitude, second.longitude);
    }
    const int64_t due = static_cast<int64_t>(q[1].dueTick) - static_cast<int64_t>(tick_);
    int32_t ticks = static_cast<int32_t>(std::clamp<int64_t>(due, kMinLegTicks, 1 << 30));
    ac.profiled = false;
    ac.curve.clear();
    if (ac.groundMode) {
        groundLeg(ac, ticks);
        if (ac.state != LifeState::Active || q.size() < 2) return;
    } else {
        airLeg(ac, q[0], q[1], ticks);
    }
    TrafficReport& target = q[1];
    // A leg never takes fewer than 25 ticks; the report is then reached later
    // than its due tick, and the next leg starts only when it is reached.
    if (target.dueTick < tick_ + static_cast<Tick>(ticks)) target.dueTick = tick_ + static_cast<Tick>(ticks);
    ac.legTicks = ticks;
    ac.legElapsed = 0;
    if (target.samePos) {
        ac.stepLat = ac.stepLon = 0.0;
        if (!ac.takeoffRun && !ac.landingRoll) {
            ac.blendFast = std::max(1000, ac.blendFast - 100);
            ac.blendSlow = std::max(1000, ac.blendSlow - 100);
        }
    } else {
        ac.stepLat = (target.latitude - ac.lat) / ticks;
        ac.stepLon = lonDelta(ac.lon, target.longitude) / ticks;
        if (ac.profiled) {
            ac.legStartLat = ac.lat;
            ac.legStartLon = ac.lon;
            ac.legDeltaLat = target.latitude - ac.lat;
            ac.legDeltaLon = lonDelta(ac.lon, target.longitude);
        }
    }
    q.pop_front();
    if (ac.extensionQueued > static_cast<int32_t>(q.size())) ac.extensionQueued = static_cast<int32_t>(q.size());
}

void LiveTraffic::airLeg(LiveAc& ac, const TrafficReport& /*front*/, const TrafficReport& second, int32_t ticks) {
    if (!second.airborne && ac.phase == FlightPhase::TakeOff) setPhase(ac, FlightPhase::Flying);
    if (ac.phase != FlightPhase::TakeOff && ac.phase != FlightPhase::Flying) setPhase(ac, FlightPhase::Flying);
    const CategoryConstants& cc = categoryConstants(ac.category);
    ac.speed = second.groundSpeed;
    ac.vrate = second.verticalRate;
    const auto& q = ac.reports;
    if (!second.airborne) {
        ac.landing = true;
    } else if (ac.landing) {
        // Gone round: nothing ahead is on the ground and the reports climb away.
        bool groundAhead = false;
        for (size_t i = 1; i < q.size(); ++i) groundAhead = groundAhead || !q[i].airborne;
        if (!groundAhead && q.back().altitude > ac.alt) {
            ac.landing = false;
            ac.flareStage = 0;
            endFastRange(ac);
        }
    }

    if (ac.phase == FlightPhase::TakeOff && !ac.landing) {
        double queued = 0.0;
        for (size_t i = 1; i < q.size(); ++i) queued += q[i].verticalRate;
        if (queued > 100.0 && q.size() > 3) {
            // The climb ends at the first report (3 to 10 ahead) that no
            // longer climbs; its altitude is what this climb aims for.
            size_t end = std::min<size_t>(q.size() - 1, 10);
            for (size_t i = 3; i <= end; ++i) {
                if (q[i].verticalRate <= 100.0) {
                    end = i;
                    break;
                }
            }
            const double ticksToEnd = std::max<double>(kMinLegTicks, static_cast<double>(q[end].dueTick) -
                                                                          static_cast<double>(tick_));
            ac.vrate = (q[end].altitude - ac.alt) / ticksToEnd * 6000.0;
        }
        ac.vrate = std::max(ac.vrate, 601.0);
        ac.altRate = ac.vrate / 6000.0;
    } else if (!second.airborne) {
        // A report on the runway gives altitude 0 and often no vertical rate:
        // the leg aims for the ground under the aircraft so that the flare
        // (the last 30 ft) and the touchdown follow, neither levelling off
        // above the runway nor diving towards 0 ft.
        ac.altRate = std::min(0.0, (groundUnder(ac) + ac.cgHeight - ac.alt) / ticks);
    } else {
        // Meet the report's altitude at its due time, within a margin of the
        // reported rate: rates that do not add up to the reported altitudes
        // are corrected over several legs, never in one steep step.
        const double reported = second.verticalRate / 6000.0;
        const double needed = (second.altitude - ac.alt) / ticks;
        const double cap = kMaxCorrectionFpm / 6000.0;
        ac.altRate = std::clamp(needed, reported - cap, reported + cap);
        ac.vrate = ac.altRate * 6000.0;
    }

    if (ac.phase != FlightPhase::TakeOff) {
        ac.pitchTarget = pitchForRate(ac.altRate * 6000.0);
        ac.pitchRate = std::min(std::fabs(ac.pitchTarget - ac.pitch) / ticks, cc.maxPitchChange);
    }

    double target = ac.legBearing;
    const double lowLimit = ac.landing ? 2000.0 : 1000.0;
    if (second.hasHeading && ac.alt < lowLimit) target = second.heading;
    double turn = angleDiff(ac.heading, target);
    if (second.samePos && !second.hasHeading) turn = 0.0;
    if (std::fabs(turn) <= deg(0.5)) turn = 0.0;
    ac.headingRate = turn / ticks;
    const double omega = ac.headingRate * 100.0;
    const double speedMs = std::max(ac.speed, cc.referenceSpeed) * kMsPerKnot;
    // The simulator counts bank positive to the left: a right turn (heading
    // growing) banks negative.
    ac.bankTarget = -std::clamp(std::atan(speedMs * omega / kGravity), -cc.maxBank, cc.maxBank);
    ac.bankRate = cc.maxBankChange;
}

double LiveTraffic::groundUnder(const LiveAc& ac) const {
    if (ac.groundAltKnown) return ac.groundAlt;
    const auto airport = ports_.stands.loadedAirport();
    return airport ? airport->elevationFt : 0.0;
}

bool LiveTraffic::queueStartsOnGround(const LiveAc& ac) const {
    const auto& q = ac.reports;
    return !q.empty() && !q[0].airborne && (q.size() < 2 || !q[1].airborne);
}

void LiveTraffic::settleAirGroundFlag(LiveAc& ac) {
    auto& q = ac.reports;
    if (q.size() < 3 || q[1].airborne == q[0].airborne || q[2].airborne != q[0].airborne) return;
    TrafficReport& odd = q[1];
    if (odd.airborne) {
        // A hop of a second or two between two reports on the ground: no aircraft flies that.
        odd.airborne = false;
        odd.altitude = 0.0;
        odd.verticalRate = 0.0;
        return;
    }
    const double span = static_cast<double>(q[2].dueTick) - static_cast<double>(q[0].dueTick);
    const double u = span > 0.0 ? (static_cast<double>(odd.dueTick) - static_cast<double>(q[0].dueTick)) / span : 0.5;
    const double altitude = q[0].altitude + u * (q[2].altitude - q[0].altitude);
    if (altitude - groundUnder(ac) <= kTouchHeightFeet) return;  // a touch of the runway
    odd.airborne = true;
    odd.altitude = altitude;
    odd.verticalRate = q[0].verticalRate;
}

void LiveTraffic::judgeAirGroundFlag(const LiveAc& ac, TrafficReport& report) const {
    if (ac.reports.empty() || ac.category == kCategoryRotorcraft) return;
    const TrafficReport& last = ac.reports.back();
    if (report.airborne == last.airborne) return;
    const double dt = std::max(1.0, report.timestamp - last.timestamp);
    const double ground = groundUnder(ac);
    // Barometric altitudes near the ground may be some hundred feet off the
    // elevation: only what no pressure error explains counts as a glitch.
    const double reach = kBarometricMarginFeet + dt * kSteepestFps;
    if (!report.airborne) {
        // On the ground a few seconds after a report high up, or at a speed
        // no runway sees: the flag is wrong, the aircraft flies on.
        if (last.altitude - ground <= reach && report.groundSpeed <= 250.0) return;
        report.airborne = true;
        report.altitude = last.altitude + last.verticalRate * dt / 60.0;
        report.verticalRate = last.verticalRate;
        return;
    }
    // In the air after a report on the ground: only at take-off speed and
    // near the ground.
    const double liftOff = ac.category == kCategoryLight ? 35.0 : 60.0;
    if (report.groundSpeed >= liftOff && report.altitude - ground <= reach) return;
    report.airborne = false;
    report.altitude = 0.0;
    report.verticalRate = 0.0;
}

void LiveTraffic::moveStep(LiveAc& ac) {
    if (ac.groundMode) {
        groundStep(ac);
        return;
    }
    ac.lat += ac.stepLat;
    ac.lon += ac.stepLon;
    ac.heading = normalizeAngle(ac.heading + ac.headingRate);
    if (ac.phase == FlightPhase::TakeOff) {
        takeoffStep(ac);
    } else if (!flareStep(ac)) {
        ac.bank = moveTowards(ac.bank, ac.bankTarget, ac.bankRate);
        ac.pitch = moveTowards(ac.pitch, ac.pitchTarget, ac.pitchRate);
        ac.alt += ac.altRate;
    }
    wrapPosition(ac.lat, ac.lon);
}

void LiveTraffic::backOnTheGround(LiveAc& ac) {
    ac.groundMode = true;
    ac.takeoffCounter = 1;
    ac.altRate = 0.0;
    ac.vrate = 0.0;
    ac.vs = 0.0;
    const double steps = std::max<uint32_t>(1, ac.model.settlingSteps);
    ac.pitchRate = std::fabs(ac.staticPitch - ac.pitch) / steps;
    ac.bankRate = std::fabs(ac.bank) / steps;
    ac.flareStage = 4;  // settles like a landing
    if (ac.groundAltKnown) ac.alt = ac.groundAlt + ac.cgHeight;
    setPhase(ac, FlightPhase::Taxi);
}

void LiveTraffic::beginTakeoffSequence(LiveAc& ac) {
    setPhase(ac, FlightPhase::TakeOff);
    ac.groundMode = false;
    ac.takeoffCounter = static_cast<int32_t>(std::max<uint32_t>(1, ac.model.rotationSteps));
    ac.pitchRate = (ac.model.rotationPitch - ac.staticPitch) / ac.takeoffCounter;
}

void LiveTraffic::takeoffStep(LiveAc& ac) {
    const CategoryConstants& cc = categoryConstants(ac.category);
    if (ac.takeoffCounter > -1000) --ac.takeoffCounter;
    if (ac.takeoffCounter > 0) {
        // Rotating on the ground: the nose comes up towards the rotation pitch.
        ac.pitch = moveTowards(ac.pitch, ac.model.rotationPitch, std::fabs(ac.pitchRate));
        return;
    }
    ac.bank = std::clamp(moveTowards(ac.bank, ac.bankTarget, ac.bankRate), -kPi, kPi);
    const double steps = std::max<uint32_t>(1, ac.model.rotationSteps);
    const double climbStep = std::fabs(ac.model.climbPitch - ac.model.rotationPitch) / steps;
    if (ac.pitch != ac.model.climbPitch) ac.pitch = moveTowards(ac.pitch, ac.model.climbPitch, climbStep);
    const int32_t c = ac.takeoffCounter;
    double factor = 1.0;
    if (c > -100)
        factor = 0.1;
    else if (c > -200)
        factor = 0.2;
    else if (c > -300)
        factor = 0.5;
    if (c == -300) setGear(ac, false);
    ac.alt += ac.altRate * factor;
    if (ac.pitch == ac.model.climbPitch) {
        ac.pitchRate = 0.0;
        if (ac.heightAboveGround >= 800.0) {
            setThrottle(ac, ac.category == kCategoryRotorcraft ? 4 : 3);
            setPhase(ac, FlightPhase::Flying);
            ac.takeoffCounter = 1;
            ac.takeoffRun = false;
            ac.pitchTarget = ac.pitch;
            ac.pitchRate = cc.maxPitchChange;
        }
    }
}

bool LiveTraffic::flareStep(LiveAc& ac) {
    if (!ac.landing || ac.heightAboveGround > 400.0) return false;
    const auto airport = ports_.stands.loadedAirport();
    const double ground = ac.groundAltKnown ? ac.groundAlt : (airport ? airport->elevationFt : 0.0);
    const double height = ac.alt - ground;
    static constexpr double kStageHeight[5] = {0.0, 30.0, 20.0, 10.0, 3.0};
    static constexpr double kStageRate[5] = {0.0, -0.1, -0.075, -0.05, -0.025};
    static constexpr double kStageFpm[5] = {0.0, -601.0, -450.0, -300.0, -150.0};
    while (ac.flareStage < 4 && height <= ac.cgHeight + kStageHeight[ac.flareStage + 1]) {
        ++ac.flareStage;
        if (!ac.reports.empty()) ac.reports.front().verticalRate = kStageFpm[ac.flareStage];
        if (ac.flareStage == 1 && !ac.fastRange) {
            ac.fastRange = true;
            ++fastRangeCount_;
        }
        if (ac.flareStage == 3) setThrottle(ac, 0);
    }
    if (ac.flareStage == 0) return false;
    const CategoryConstants& cc = categoryConstants(ac.category);
    ac.bank = moveTowards(ac.bank, 0.0, ac.bankRate);
    ac.pitch = std::max(moveTowards(ac.pitch, deg(-4.0), cc.maxPitchChange), deg(-4.0));
    ac.alt += kStageRate[ac.flareStage];
    ac.vrate = kStageFpm[ac.flareStage];
    ac.vs = ac.vrate / 60.0;
    // Without a ground report from the simulator the aircraft must not sink
    // through the runway; it touches down only when its reports do.
    if (ac.groundAltKnown && ac.alt <= ac.groundAlt + ac.cgHeight) {
        ac.alt = ac.groundAlt + ac.cgHeight;
        if (queueStartsOnGround(ac)) touchdownNow(ac);
    }
    return true;
}

void LiveTraffic::onGroundData(LiveAc& ac, bool onGround, double groundAltitude, double aboveGround) {
    ac.groundAltKnown = true;
    ac.groundAlt = groundAltitude;
    ac.heightAboveGround = aboveGround;
    if (onGround && !ac.groundMode && ac.takeoffCounter <= 1 && ac.state != LifeState::RemovingFromSim) {
        if (!queueStartsOnGround(ac)) {
            // Its reports fly on (a low pass, a balked landing, the first
            // seconds of a climb): it stays in the air, just above the ground.
            ac.alt = std::max(ac.alt, groundAltitude + ac.cgHeight);
        } else if (ac.flareStage == 0 && !ac.landing && ac.phase != FlightPhase::TakeOff) {
            ac.groundMode = true;
            ac.altRate = 0.0;
            ac.vrate = 0.0;
            ac.takeoffCounter = 1;
        } else {
            touchdownNow(ac);
        }
    }
    if (ac.groundMode || (ac.phase == FlightPhase::TakeOff && ac.takeoffCounter >= 2))
        ac.alt = groundAltitude + ac.cgHeight;
}

void LiveTraffic::touchdownNow(LiveAc& ac) {
    ac.touchdown = true;
    ac.landingRoll = true;
    ac.landing = false;
    ac.fromRunway = true;
    ac.rollOutDone = false;
    endFastRange(ac);
    ac.runwayHeading = ac.heading;
    setSpoilers(ac, true);
    if (ac.category != kCategoryLight && ac.objectId)
        ports_.sim.controls(ac.objectId, 100.0, ac.model.reverseThrust ? -100.0 : 100.0);
    if (ac.model.settlingSteps > 0) {
        const double steps = ac.model.settlingSteps;
        ac.pitchRate = std::fabs(ac.staticPitch - ac.pitch) / steps;
        ac.bankRate = std::fabs(ac.bank) / steps;
    } else {
        logLine("{} ! onGround slots {:.1f}", ac.callsign, static_cast<double>(ac.model.settlingSteps));
    }
    if (ac.flareStage == 0) ac.flareStage = 4;  // settles like a flared landing
    landed_.push_back(ac.hexid);
    ac.groundMode = true;
    ac.altRate = 0.0;
    ac.vrate = 0.0;
    ac.vs = 0.0;
    ac.takeoffCounter = 1;
    setPhase(ac, FlightPhase::Taxi);
}

void LiveTraffic::endFastRange(LiveAc& ac) {
    if (!ac.fastRange) return;
    ac.fastRange = false;
    if (fastRangeCount_ > 0) --fastRangeCount_;
}

void LiveTraffic::startTakeoffRun(LiveAc& ac) {
    if (ac.towed) logLine("towed aircraft takes-off? {}", acLabel(ac));
    ac.takeoffRun = true;
    setThrottle(ac, 0);
    setSpoilers(ac, false);
    setFlaps(ac, 1);
    ac.landing = false;
    ac.fromRunway = false;
    sendLights(ac, true, true, true, true, true, true, false);
    ac.blendFast = 5000;
    ac.blendSlow = 3000;
}

}  // namespace lks::traffic
