// Ground legs: straight legs, corners cut by curves, speed profiles, the
// per-leg commands of the landing roll and the take-off run, and the per-tick
// step on the ground.
#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "traffic/geometry.h"
#include "traffic/live_traffic.h"

namespace lks::traffic {

namespace {

constexpr double deg(double d) { return d * kDegToRad; }
// Lower bound on a leg's length in ticks. A report that is already due or overdue still gets this
// many ticks.
constexpr int32_t kMinLegTicks = 25;
constexpr int kFlapsUp = 0, kFlapsTaxi = 1;
// Only a turn between 20 and 160 degrees at the second report is cut by a curve. Gentler turns and
// sharper reversals stay straight legs.
constexpr double kCornerMinTurn = deg(20.0);
constexpr double kCornerMaxTurn = deg(160.0);

// Steps by at most maxStep and lands exactly on the target when it is within reach. groundStep
// relies on this exact equality to end the touchdown settle.
double moveTowards(double value, double target, double maxStep) {
    const double d = target - value;
    if (std::fabs(d) <= maxStep) return target;
    return value + (d > 0 ? maxStep : -maxStep);
}

}  // namespace

// Sets up one ground leg from the front reports. Pushback returns early. Otherwise it sends the
// commands and chooses between a corner curve, a speed-profiled leg and a plain leg, and it may
// try to park. ticks is written only on the pushback and corner paths; on the other paths the
// caller's value stands.
void LiveTraffic::groundLeg(LiveAc& ac, int32_t& ticks) {
    auto& q = ac.reports;
    if (ac.phase == FlightPhase::PushingBack) {
        pushbackLeg(ac);
        if (q.size() >= 2) {
            // The difference is taken in 64 bits, so an overdue report gives a negative count that
            // the clamp raises to kMinLegTicks. Example: due in 10 ticks gives 25.
            const int64_t due = static_cast<int64_t>(q[1].dueTick) - static_cast<int64_t>(tick_);
            ticks = static_cast<int32_t>(std::clamp<int64_t>(due, kMinLegTicks, 1 << 30));
        }
        return;
    }
    if (ac.phase == FlightPhase::Parked && ac.leavingStand) {
        leaveStandLeg(ac);
        // leaveStandLeg may switch the phase to PushingBack. In that case the leg length is taken
        // the same way and the rest is skipped.
        if (ac.phase == FlightPhase::PushingBack) {
            const int64_t due = static_cast<int64_t>(q[1].dueTick) - static_cast<int64_t>(tick_);
            ticks = static_cast<int32_t>(std::clamp<int64_t>(due, kMinLegTicks, 1 << 30));
            return;
        }
    }
    groundCommands(ac);
    // Both are reset for every leg. Only the straight path below sets turnNeeded again.
    ac.turnNeeded = false;
    ac.headingRate = 0.0;
    TrafficReport& front = q[0];
    TrafficReport& second = q[1];
    if (!second.samePos) {
        const double legMetres = distanceMetres(front.latitude, front.longitude, second.latitude, second.longitude);
        bool corner = false;
        // A corner needs a third report at a different position, at most 43 knots at the second
        // report, and no take-off run. The incoming direction is ac.legBearing.
        if (q.size() >= 3 && !q[2].samePos && second.groundSpeed <= 43.0 && !ac.takeoffRun) {
            const TrafficReport& third = q[2];
            const double b2 = bearingRad(second.latitude, second.longitude, third.latitude, third.longitude);
            const double turn = std::fabs(angleDiff(ac.legBearing, b2));
            corner = turn >= kCornerMinTurn && turn <= kCornerMaxTurn;
        }
        if (corner) {
            // buildCorner erases the second report, so from here q[1] is the former third report
            // and the curve ends at it.
            buildCorner(ac);
            const int64_t due = static_cast<int64_t>(q[1].dueTick) - static_cast<int64_t>(tick_);
            ticks = static_cast<int32_t>(std::clamp<int64_t>(due, kMinLegTicks, 1 << 30));
            // The curve parameter advances by 1/ticks per step, so it nears its end as the report
            // falls due. Example: 200 ticks gives 0.005.
            ac.curve.step = 1.0 / ticks;
        } else {
            // A front report at a repeated position counts as standing still.
            const double v0 = front.samePos ? 0.0 : front.groundSpeed, v1 = second.groundSpeed;
            bool profile = false;
            // With two reports and no extra points, a leg is profiled when the speed changes by
            // more than 5 knots over at least 100 m. With three or more reports, a slow leg over
            // 50 m whose reports are at least 600 ticks apart is profiled.
            if (q.size() < 3 && ac.extraPoints <= 0)
                profile = std::fabs(v1 - v0) > 5.0 && legMetres >= 100.0 && (v0 > 0.0 || v1 > 0.0);
            else if (q.size() >= 3)
                profile = legMetres > 50.0 && v1 <= 43.0 && second.dueTick >= front.dueTick + 600;
            if (profile && v0 + v1 > 0.0) {
                ac.profiled = true;
                // The distance fraction is f(u) = a u + (1 - a) u², so f(1) = 1 and the start and
                // end slopes are a and 2 - a, in the ratio v0 : v1. Example: v0 = 20 and v1 = 10
                // give a = 4/3, with slopes 4/3 and 2/3. v0 = 0 gives a = 0, which starts from
                // rest.
                ac.profileA = 2.0 * v0 / (v0 + v1);
            }
            // On the straight path the heading is turned only if it is more than 3 degrees off the
            // leg (see groundStep).
            ac.turnNeeded = std::fabs(angleDiff(ac.heading, ac.legBearing)) > deg(3.0);
        }
    }
    // Come to rest near the last report after arriving from the runway: look for a stand.
    const TrafficReport& last = q.back();
    // Parking is looked for only by taxiing aircraft that came from a runway or are towed, when
    // stands are known and the last report repeats a position.
    if (last.samePos && ac.phase == FlightPhase::Taxi && ports_.stands.standsKnown() && (ac.fromRunway || ac.towed)) {
        const bool pending = ac.extraPoints > 0;
        // Without pending extra points, parking is tried once the aircraft is nearly stopped and
        // within 35 m of the last report. With pending points, the towed search is used, which has
        // the wider radius and learned stands.
        if (!pending && q[1].groundSpeed <= 5.0 && distanceMetres(last.latitude, last.longitude, ac.lat, ac.lon) <= 35.0)
            ports_.stands.try2Park(ac, false);
        else if (pending)
            ports_.stands.try2Park(ac, true);
    }
    if (q.size() < 2) return;
    ac.speed = q[1].groundSpeed;
    // Outside a touchdown settle and the take-off, the attitude snaps to the static ground pitch
    // with wings level.
    if (ac.flareStage == 0 && ac.phase != FlightPhase::TakeOff) {
        ac.pitch = ac.staticPitch;
        ac.bank = 0.0;
        ac.pitchRate = ac.bankRate = 0.0;
    }
}

// Turns the second and third reports into a quadratic curve in the local frame of the current
// position. The second report becomes the control point and the third becomes the end, and then
// the second report is dropped. A third report without speed takes the mean speed of the first
// two.
void LiveTraffic::buildCorner(LiveAc& ac) {
    auto& q = ac.reports;
    TrafficReport& second = q[1];
    TrafficReport& third = q[2];
    if (third.groundSpeed <= 0.0) third.groundSpeed = (q[0].groundSpeed + second.groundSpeed) / 2.0;
    LocalFrame frame(ac.lat, ac.lon);
    ac.curve.originLat = ac.lat;
    ac.curve.originLon = ac.lon;
    frame.toLocal(second.latitude, second.longitude, ac.curve.controlNorth, ac.curve.controlEast);
    frame.toLocal(third.latitude, third.longitude, ac.curve.endNorth, ac.curve.endEast);
    ac.curve.weight = 1.0;
    ac.curve.t = 0.0;
    q.erase(q.begin() + 1);
    // The queue is now one shorter. extensionQueued counts self-made reports at the back and must
    // not exceed the number of reports behind the front.
    if (ac.extensionQueued > static_cast<int32_t>(q.size()) - 1) ac.extensionQueued = static_cast<int32_t>(q.size()) - 1;
}

// Sends the simulator commands for a leg. A moving second report turns Flying or Parked into Taxi.
// The landing roll is handled here, and throttle steps are set during the take-off run.
void LiveTraffic::groundCommands(LiveAc& ac) {
    const auto& q = ac.reports;
    const TrafficReport& front = q[0];
    const TrafficReport& second = q[1];
    if (!second.samePos && (ac.phase == FlightPhase::Flying || ac.phase == FlightPhase::Parked))
        setPhase(ac, FlightPhase::Taxi);
    if (ac.landingRoll) {
        // Within 15 degrees of the runway heading the roll goes on. Below 90 knots, and only once,
        // the spoilers retract and the flaps go to taxi. Turning off the runway ends the roll.
        if (std::fabs(angleDiff(ac.heading, ac.runwayHeading)) < deg(15.0)) {
            if (second.groundSpeed < 90.0 && !ac.rollOutDone) {
                ac.rollOutDone = true;
                setSpoilers(ac, false);
                if (ac.category != kCategoryLight && ac.objectId) ports_.sim.controls(ac.objectId, 0.0, 0.0);
                setFlaps(ac, kFlapsTaxi);
            }
        } else {
            ac.landingRoll = false;
            setFlaps(ac, kFlapsUp);
            setThrottle(ac, ac.category == kCategoryRotorcraft ? 4 : 0);
            setSpoilers(ac, false);
            sendLights(ac, true, true, false, true, false, true, true);
        }
    }
    if (ac.takeoffRun && ac.category != kCategoryRotorcraft) {
        // Throttle step by speed. Example: front 18 and second 22 knots give 1; front 22 gives 2;
        // front 25 or more, or second 30 or more, keeps 4.
        int step = 4;
        if (front.groundSpeed < 25.0 && second.groundSpeed < 30.0) {
            if (front.groundSpeed >= 20.0 || second.groundSpeed >= 25.0)
                step = 2;
            else if (front.groundSpeed >= 15.0 || second.groundSpeed >= 20.0)
                step = 1;
            else
                step = 0;
        }
        setThrottle(ac, step);
    }
}

// Turns the heading by at most groundTurnStep per call, with the step floored at 1e-6 so that a
// zero step still converges. It stops within half a degree. Example: 10 degrees off at 0.003 rad
// per tick takes about 56 calls.
void LiveTraffic::turnTowards(LiveAc& ac, double target) {
    const double d = angleDiff(ac.heading, target);
    if (std::fabs(d) <= deg(0.5) + 1e-12) return;
    const double step = std::min(std::fabs(d), std::max(ac.model.groundTurnStep, 1e-6));
    ac.heading = normalizeAngle(ac.heading + (d > 0 ? step : -step));
}

bool LiveTraffic::curveStep(LiveAc& ac) {
    GroundCurve& c = ac.curve;
    // t stays below 1, so this function never steps onto the end point itself.
    c.t = std::clamp(c.t + c.step, 0.0, 0.999999);
    const double t = c.t, u = 1.0 - t;
    // Rational quadratic with weight w on the control point (w = 1: plain).
    const double w = c.weight;
    // With w = 1 the denominator is (u + t)² = 1, and the point is the plain quadratic from the
    // origin (0, 0) through the control point to the end.
    const double den = u * u + 2.0 * w * u * t + t * t;
    const double north = (2.0 * w * u * t * c.controlNorth + t * t * c.endNorth) / den;
    const double east = (2.0 * w * u * t * c.controlEast + t * t * c.endEast) / den;
    // Derivative of the plain quadratic, ignoring the weight. It is used only for the direction of
    // travel.
    const double tn = 2.0 * u * c.controlNorth + 2.0 * t * (c.endNorth - c.controlNorth);
    const double te = 2.0 * u * c.controlEast + 2.0 * t * (c.endEast - c.controlEast);
    // A NaN control point or coincident points give no direction. The step is refused and the
    // position is left unchanged.
    if (!std::isfinite(north) || !std::isfinite(east) || !std::isfinite(tn) || !std::isfinite(te) ||
        (tn == 0.0 && te == 0.0)) {
        logErrorLine("{} error in curve at index: {:.2F}", ac.callsign, c.t);
        return false;
    }
    LatLon p = LocalFrame(c.originLat, c.originLon).toLatLon(north, east);
    ac.lat = p.lat;
    ac.lon = p.lon;
    double tangent = normalizeAngle(std::atan2(te, tn));
    // While pushing back, the nose points opposite to the direction of travel.
    if (ac.phase == FlightPhase::PushingBack) tangent = normalizeAngle(tangent + kPi);
    turnTowards(ac, tangent);
    return true;
}

// Per-tick ground motion. It follows an active curve, or else advances along a profiled leg or by
// the fixed per-tick step. Then it turns, settles the attitude after touchdown, puts the altitude
// on the ground and wraps the position.
void LiveTraffic::groundStep(LiveAc& ac) {
    if (ac.curve.active()) {
        curveStep(ac);
    } else {
        if (ac.profiled && ac.legTicks > 0) {
            ++ac.legElapsed;
            // u is capped at 1, so ticks beyond legTicks hold the aircraft at the end of the leg.
            const double u = std::min(1.0, static_cast<double>(ac.legElapsed) / ac.legTicks);
            const double f = ac.profileA * u + (1.0 - ac.profileA) * u * u;
            ac.lat = ac.legStartLat + ac.legDeltaLat * f;
            ac.lon = ac.legStartLon + ac.legDeltaLon * f;
        } else {
            ac.lat += ac.stepLat;
            ac.lon += ac.stepLon;
        }
        const FlightPhase p = ac.phase;
        if (p == FlightPhase::PushingBack)
            turnTowards(ac, normalizeAngle(ac.legBearing + kPi));
        else if ((p == FlightPhase::Taxi && ac.turnNeeded) || p == FlightPhase::Parking || p == FlightPhase::PushedBack)
            turnTowards(ac, ac.legBearing);
        else
            ac.heading = normalizeAngle(ac.heading + ac.headingRate);
    }
    if (ac.flareStage > 0) {
        // Settling after touchdown: the nose comes down to the static pitch.
        const double pStep = ac.pitchRate > 0.0 ? ac.pitchRate : std::fabs(ac.staticPitch - ac.pitch);
        const double bStep = ac.bankRate > 0.0 ? ac.bankRate : std::fabs(ac.bank);
        ac.pitch = moveTowards(ac.pitch, ac.staticPitch, pStep);
        ac.bank = moveTowards(ac.bank, 0.0, bStep);
        if (ac.pitch == ac.staticPitch && ac.bank == 0.0) {
            ac.flareStage = 0;
            ac.pitchRate = ac.bankRate = 0.0;
        }
    }
    // Keeps the centre of gravity cgHeight feet above the known ground.
    if (ac.groundAltKnown) ac.alt = ac.groundAlt + ac.cgHeight;
    wrapPosition(ac.lat, ac.lon);
}

}  // namespace lks::traffic
