// Leaving a stand: pulling out forwards, or a pushback of a few short
// backward legs that may end in a quarter turn, after which the aircraft
// waits for its reports to lead away.
#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "traffic/geometry.h"
#include "traffic/live_traffic.h"

namespace lks::traffic {

namespace {
constexpr double deg(double d) { return d * kDegToRad; }
constexpr int32_t kPushbackSteps = 6;
constexpr double kPushbackSpeed = 3.0;  // knots
constexpr double kPushbackLegSeconds = 3.0;
constexpr int kFlapsTaxi = 1;
}  // namespace

// The time for a quarter turn at the model's ground turn step, in whole
// seconds and never 0: the curve's parameter grows by one over that time.
int32_t pushbackCurveSeconds(double groundTurnStep) {
    if (!(groundTurnStep > 0.0)) return 1;
    const double seconds = std::round(deg(90.0) / groundTurnStep / 100.0);
    return static_cast<int32_t>(std::clamp(seconds, 1.0, 600.0));
}

void LiveTraffic::leaveStandLeg(LiveAc& ac) {
    auto& q = ac.reports;
    ac.leavingStand = false;
    // Towards the report that ended the stay; the queue's last point may be
    // the parked point on the stand itself, whose bearing says nothing.
    const TrafficReport& last = q.back();
    const double towardLat = ac.leaveTowardKnown ? ac.leaveTowardLat : last.latitude;
    const double towardLon = ac.leaveTowardKnown ? ac.leaveTowardLon : last.longitude;
    ac.leaveTowardKnown = false;
    const double away = bearingRad(ac.standLat, ac.standLon, towardLat, towardLon);
    const double diff = std::fabs(std::round(angleDiff(ac.standHeading, away) * kRadToDeg));
    if (diff < 90.0) {
        logLine("{:8}: {:8} pulling out", ports_.stands.standName(ac.standId ? ac.standId : ac.leftStandId),
                ac.callsign);
        ports_.sim.engineStart(ac.objectId);
        setThrottle(ac, 0);
        setFlaps(ac, kFlapsTaxi);
        sendLights(ac, true, true, false, true, false, true, true);
        setPhase(ac, FlightPhase::Taxi);
        return;
    }
    // Pushback: the reports that lead away wait until it is done.
    setPhase(ac, FlightPhase::PushingBack);
    ac.pushCounter = kPushbackSteps;
    ac.pushTurnKnown = false;
    ac.pushTurnRight = false;
    ac.extraPoints = 0;
    ac.extensionQueued = 0;
    q.erase(q.begin() + 1, q.end());
    q.front().samePos = false;
    sendLights(ac, settings_.navLightsWhileParked, true, false, false, false, true, true);
    ac.speed = -kPushbackSpeed;
    extendPath(ac);
    // The leg now runs straight back; the bearing taken before still points
    // at the report just dropped and would yaw the nose.
    if (q.size() >= 2) ac.legBearing = bearingRad(q[0].latitude, q[0].longitude, q[1].latitude, q[1].longitude);
}

void LiveTraffic::pushbackLeg(LiveAc& ac) {
    auto& q = ac.reports;
    --ac.pushCounter;
    ac.speed = -kPushbackSpeed;
    ac.turnNeeded = false;
    if (ac.pushCounter < 1) {
        finishPushback(ac);
        return;
    }
    if (ac.pushCounter == 1 && ac.pushTurnKnown && !settings_.straightPbsOnly) {
        // A quarter turn while pushing: the tail swings to the other side,
        // the nose ends 90 degrees towards the chosen side.
        const double side = ac.pushTurnRight ? 1.0 : -1.0;
        const double back = normalizeAngle(ac.heading + kPi);
        const double radius = std::clamp(ac.halfSpan * kMetresPerNm * 1.5, 12.0, 40.0);
        const double endDir = back + side * deg(90.0);
        ac.curve.originLat = ac.lat;
        ac.curve.originLon = ac.lon;
        ac.curve.controlNorth = radius * std::cos(back);
        ac.curve.controlEast = radius * std::sin(back);
        ac.curve.endNorth = ac.curve.controlNorth + radius * std::cos(endDir);
        ac.curve.endEast = ac.curve.controlEast + radius * std::sin(endDir);
        ac.curve.weight = 1.0;
        ac.curve.t = 0.0;
        const int32_t seconds = pushbackCurveSeconds(ac.model.groundTurnStep);
        ac.curve.step = 1.0 / (seconds * 100.0);
        LatLon end = LocalFrame(ac.lat, ac.lon).toLatLon(ac.curve.endNorth, ac.curve.endEast);
        TrafficReport& second = q[1];
        second.latitude = end.lat;
        second.longitude = end.lon;
        second.samePos = false;
        second.groundSpeed = kPushbackSpeed;
        second.dueTick = tick_ + static_cast<Tick>(seconds) * 100;
        second.track = normalizeAngle(ac.heading + side * deg(90.0)) * kRadToDeg;
        ac.legBearing = normalizeAngle(endDir);
        ac.pushTurnHeading = normalizeAngle(ac.heading + side * deg(90.0));
        ac.pushTurned = true;
    }
}

void LiveTraffic::finishPushback(LiveAc& ac) {
    auto& q = ac.reports;
    ac.curve.clear();
    // The nose keeps the direction it has, or the one the quarter turn aimed at.
    ac.legBearing = ac.pushTurned ? ac.pushTurnHeading : ac.heading;
    ac.pushTurned = false;
    ports_.sim.engineStart(ac.objectId);
    setThrottle(ac, 0);
    setFlaps(ac, kFlapsTaxi);
    sendLights(ac, true, true, false, true, false, true, true);
    setPhase(ac, FlightPhase::PushedBack);
    ac.pushCounter = 1;
    ac.lastDrift = 900.0;
    ac.speed = 0.0;
    ac.extraPoints = 0;
    ac.extensionQueued = 0;
    // Stand where the pushback ended (the nose still finishing its turn)
    // until the reports lead away.
    TrafficReport& second = q[1];
    second.latitude = ac.lat;
    second.longitude = ac.lon;
    second.samePos = false;
    second.groundSpeed = 0.0;
    second.dueTick = tick_ + static_cast<Tick>(kPushbackLegSeconds * 100);
    q.erase(q.begin() + 2, q.end());
}

}  // namespace lks::traffic
