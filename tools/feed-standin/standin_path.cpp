#include "standin_path.h"

#include <algorithm>
#include <cmath>

namespace standin {

namespace {

constexpr double kKnotsToMs = 0.514444;
constexpr double kMovingNm = 1e-6;

// Track of the nearest leg that moves, looking back first: a parked or hovering
// aircraft keeps the heading it arrived with (or leaves with, before it moves).
double trackNear(const std::vector<TimedPoint>& p, std::size_t leg) {
    for (std::size_t i = leg + 1; i-- > 1;)
        if (distanceNm(p[i - 1].pos, p[i].pos) > kMovingNm) return bearingDeg(p[i - 1].pos, p[i].pos);
    for (std::size_t i = leg + 1; i < p.size(); ++i)
        if (distanceNm(p[i - 1].pos, p[i].pos) > kMovingNm) return bearingDeg(p[i - 1].pos, p[i].pos);
    return 0.0;
}

}  // namespace

PathBuilder& PathBuilder::to(LatLon pos, double altitude, double speedKt, bool onGround) {
    const TimedPoint& a = points_.back();
    const double nm = distanceNm(a.pos, pos);
    const double meanKt = std::max((a.speed + speedKt) / 2.0, 1.0);
    const double seconds = std::max(nm / meanKt * 3600.0, 1.0);
    points_.push_back({a.t + seconds, pos, altitude, speedKt, onGround});
    return *this;
}

PathBuilder& PathBuilder::hold(double seconds) {
    TimedPoint p = points_.back();
    p.t += std::max(seconds, 0.0);
    p.speed = 0;  // callers arrive at a hold with no speed
    points_.push_back(p);
    return *this;
}

PathState stateOnPath(const std::vector<TimedPoint>& path, double local) {
    PathState s;
    if (path.empty()) return s;
    if (path.size() == 1) {
        s.pos = path[0].pos;
        s.altitude = path[0].altitude;
        s.onGround = path[0].onGround;
        return s;
    }
    local = std::clamp(local, 0.0, path.back().t);
    std::size_t i = 1;
    while (i + 1 < path.size() && path[i].t < local) ++i;
    const TimedPoint& a = path[i - 1];
    const TimedPoint& b = path[i];
    const double span = b.t - a.t;
    const double tau = std::clamp(local - a.t, 0.0, span);
    const double nm = distanceNm(a.pos, b.pos);
    const bool moving = nm > kMovingNm && span > 0;

    // Even acceleration from a.speed to b.speed over the leg, scaled so the leg's length comes out exact.
    double fraction = span > 0 ? tau / span : 1.0;
    double speed = 0;
    if (moving) {
        const double va = a.speed, vb = b.speed;
        const double covered = va * tau + (vb - va) * tau * tau / (2 * span);  // knot-seconds
        const double whole = (va + vb) / 2 * span;
        fraction = whole > 0 ? covered / whole : fraction;
        speed = (va + (vb - va) * tau / span) * (nm * 3600.0 / span) / std::max((va + vb) / 2, 1e-9);
        if (va + vb <= 0) speed = nm / span * 3600.0;
    }
    s.pos = interpolate(a.pos, b.pos, fraction);
    s.onGround = a.onGround && b.onGround;
    s.altitude = a.altitude + (b.altitude - a.altitude) * fraction;
    s.groundSpeed = speed;
    s.track = moving ? bearingDeg(a.pos, b.pos) : trackNear(path, i - 1);
    if (!s.onGround) {
        if (moving) s.verticalRate = (b.altitude - a.altitude) / nm * speed / 60.0;
        else if (span > 0) s.verticalRate = (b.altitude - a.altitude) / span * 60.0;  // hovering up or down
    }
    // Bank into the next leg over the last 20 s, as a coordinated turn would need.
    if (!s.onGround && moving && i + 1 < path.size() && local > b.t - 20 &&
        distanceNm(b.pos, path[i + 1].pos) > kMovingNm) {
        const double turn = std::remainder(bearingDeg(b.pos, path[i + 1].pos) - s.track, 360.0);
        const double rate = std::clamp(turn / 20.0, -3.0, 3.0) * kRad;  // rad/s
        s.roll = std::atan(s.groundSpeed * kKnotsToMs * rate / 9.81) / kRad;
    }
    return s;
}

}  // namespace standin
