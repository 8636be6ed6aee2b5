// Live aircraft that would collide with the user aircraft, and static parked
// aircraft in the way of a live one. Each call removes at most one aircraft.
#include <cmath>

#include "traffic/geometry.h"
#include "traffic/live_traffic.h"

namespace lks::traffic {

// On the ground only the ground check runs and in the air only the air check; the
// live-versus-static check runs in both cases when any static aircraft exist.
void LiveTraffic::collisionChecks() {
    if (!user_.state.positionKnown()) return;
    if (user_.onGround) {
        if (settings_.collisionUserGnd) userGroundCollision();
    } else if (settings_.collisionUserAir) {
        userAirCollision();
    }
    if (settings_.collisionLiveParkedGnd && !statics_.empty()) liveParkedCollision();
}

// Spawn checks use a wider box (6 nm, 3000 ft, 4000 ft across) than running checks (4 nm, 1000 ft,
// 700 ft). At 2 nm with rel = 0.1 rad, the cross distance is about 2 × 0.0998 × 6076 ≈ 1213 ft: a
// hold at spawn, but no removal while running.
bool LiveTraffic::airConflict(double lat, double lon, double alt, double heading, bool atSpawn) const {
    const UserAircraftState& u = user_.state;
    if (!u.positionKnown()) return false;
    const double d = distanceNm(u.latitude, u.longitude, lat, lon);
    if (d > (atSpawn ? 6.0 : 4.0)) return false;
    if (std::fabs(alt - u.altitude) >= (atSpawn ? 3000.0 : 1000.0)) return false;
    // Seen from the user: the aircraft ahead of the user along its own
    // heading (the user behind it) and close to its heading line.
    const double rel = bearingRad(u.latitude, u.longitude, lat, lon) - heading;
    const double along = d * std::cos(rel);
    const double crossFeet = std::fabs(d * std::sin(rel)) * kFeetPerNm;
    return along > 0.0 && crossFeet <= (atSpawn ? 4000.0 : 700.0);
}

bool LiveTraffic::userAirCollision() {
    const UserAircraftState& u = user_.state;
    for (LiveAc& ac : table_.records()) {
        if (ac.state != LifeState::Active) continue;
        const double d = distanceNm(u.latitude, u.longitude, ac.lat, ac.lon);
        // With the user at most 500 ft above ground, a ground aircraft within 1 nm is removed when
        // it lies within 50 ft of the user's heading line, in front or behind, since no sign is
        // tested.
        if (u.altitudeAboveGround <= 500.0 && ac.groundMode && d <= 1.0) {
            const double rel = bearingRad(u.latitude, u.longitude, ac.lat, ac.lon) - u.heading;
            if (std::fabs(std::sin(rel) * d * kFeetPerNm) <= 50.0) {
                removeAircraftFromSim(ac);
                return true;
            }
        } else if (airConflict(ac.lat, ac.lon, ac.alt, ac.heading, false)) {
            removeAircraftFromSim(ac);
            return true;
        }
    }
    return false;
}

bool LiveTraffic::userGroundCollision() {
    const UserAircraftState& u = user_.state;
    for (LiveAc& ac : table_.records()) {
        if (ac.state != LifeState::Active || !ac.groundMode) continue;
        // The two footprints are taken to overlap when the distance is within 1.15 times the sum
        // of the half spans, both in nm.
        if (distanceNm(u.latitude, u.longitude, ac.lat, ac.lon) <= 1.15 * (user_.halfSpanNm + ac.halfSpan)) {
            removeAircraftFromSim(ac);
            return true;
        }
    }
    // The stored user position is updated on every call, and the statics are checked only when the
    // user has moved since the previous call.
    const bool moved = !samePosition(u.latitude, u.longitude, userLastLat_, userLastLon_);
    userLastLat_ = u.latitude;
    userLastLon_ = u.longitude;
    if (!moved) return false;
    for (StaticAc& s : statics_.records()) {
        if (s.state != LifeState::Active) continue;
        if (distanceNm(u.latitude, u.longitude, s.standLat, s.standLon) <= 1.1 * s.halfSpan + 1.1 * user_.halfSpanNm) {
            removeStaticAircraft(s);
            return true;
        }
    }
    return false;
}

void LiveTraffic::liveParkedCollision() {
    for (LiveAc& ac : table_.records()) {
        // Only taxiing or parking ground aircraft that are not on a landing roll or takeoff run
        // are checked, and only after they move. A static with the same callsign, or the callsign
        // plus "*", is the aircraft's own and is skipped.
        if (ac.state != LifeState::Active || !ac.groundMode || ac.landingRoll || ac.takeoffRun) continue;
        if (ac.phase != FlightPhase::Taxi && ac.phase != FlightPhase::Parking) continue;
        if (samePosition(ac.lat, ac.lon, ac.lastCollisionLat, ac.lastCollisionLon)) continue;
        ac.lastCollisionLat = ac.lat;
        ac.lastCollisionLon = ac.lon;
        for (StaticAc& s : statics_.records()) {
            if (s.state != LifeState::Active) continue;
            if (s.callsign == ac.callsign || s.callsign == ac.callsign + "*") continue;
            if (distanceNm(ac.lat, ac.lon, s.standLat, s.standLon) <= 1.1 * (ac.halfSpan + s.halfSpan)) {
                removeStaticAircraft(s);
                return;
            }
        }
    }
}

}  // namespace lks::traffic
