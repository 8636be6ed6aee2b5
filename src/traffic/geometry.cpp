/*
 * Spherical geometry on a sphere where one nautical mile is one minute of arc: haversine distance,
 * the initial great-circle bearing, the point reached from a bearing and a distance in feet, and
 * the normalisation of positions and angles. destination passes its result through wrapPosition,
 * and bearingRad passes its result through normalizeAngle, so both return values in range.
 */
#include "traffic/geometry.h"

namespace lks::traffic {

double distanceNm(double lat1, double lon1, double lat2, double lon2) {
    const double p1 = lat1 * kDegToRad, p2 = lat2 * kDegToRad;
    const double dp = p2 - p1, dl = (lon2 - lon1) * kDegToRad;
    const double s1 = std::sin(dp / 2.0), s2 = std::sin(dl / 2.0);
    double a = s1 * s1 + std::cos(p1) * std::cos(p2) * s2 * s2;
    // Rounding can push a slightly above 1 for nearly antipodal points; the clamp keeps sqrt(1 -
    // a) from becoming NaN.
    if (a > 1.0) a = 1.0;
    return 2.0 * std::atan2(std::sqrt(a), std::sqrt(1.0 - a)) * kNmPerRadian;
}

double bearingRad(double lat1, double lon1, double lat2, double lon2) {
    const double p1 = lat1 * kDegToRad, p2 = lat2 * kDegToRad, dl = (lon2 - lon1) * kDegToRad;
    const double y = std::sin(dl) * std::cos(p2);
    const double x = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl);
    return normalizeAngle(std::atan2(y, x));
}

LatLon destination(double lat, double lon, double bearing, double feet) {
    const double d = feet * kRadiansPerFoot;
    const double p1 = lat * kDegToRad, l1 = lon * kDegToRad;
    const double p2 = std::asin(std::sin(p1) * std::cos(d) + std::cos(p1) * std::sin(d) * std::cos(bearing));
    const double l2 = l1 + std::atan2(std::sin(bearing) * std::sin(d) * std::cos(p1), std::cos(d) - std::sin(p1) * std::sin(p2));
    LatLon out{p2 * kRadToDeg, l2 * kRadToDeg};
    wrapPosition(out.lat, out.lon);
    return out;
}

void wrapPosition(double& lat, double& lon) {
    if (lat > 90.0) {
        lat = 180.0 - lat;
        lon += 180.0;
    } else if (lat < -90.0) {
        lat = -180.0 - lat;
        lon += 180.0;
    }
    if (lon > 180.0 || lon < -180.0) {
        // Example: lon 190 gives fmod(370, 360) = 10, then 10 - 180 = -170.
        lon = std::fmod(lon + 180.0, 360.0);
        if (lon < 0.0) lon += 360.0;
        lon -= 180.0;
    }
}

double normalizeAngle(double a) {
    a = std::fmod(a, kTwoPi);
    if (a < 0.0) a += kTwoPi;
    return a;
}

double angleDiff(double from, double to) {
    // fmod keeps the sign of to - from, so d lies in -2 pi..2 pi before the two corrections.
    // Example: from 350 to 10 degrees gives -340, which becomes +20, a right turn.
    double d = std::fmod(to - from, kTwoPi);
    if (d > kPi) d -= kTwoPi;
    if (d < -kPi) d += kTwoPi;
    return d;
}

}  // namespace lks::traffic
