#pragma once
// Positions on a sphere of radius 10800/pi nautical miles, so that one
// nautical mile is one minute of arc. Latitudes and longitudes in degrees,
// bearings and headings in radians (0 to 2 pi, clockwise from true north).
#include <cmath>

namespace lks::traffic {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 2.0 * kPi;
inline constexpr double kDegToRad = kPi / 180.0;
inline constexpr double kRadToDeg = 180.0 / kPi;
inline constexpr double kNmPerRadian = 10800.0 / kPi;  // 3437.746770784939
inline constexpr double kMetresPerNm = 1852.0;
inline constexpr double kFeetPerNm = 6076.11549;
inline constexpr double kRadiansPerFoot = 4.787404208238998e-8;
inline constexpr double kMetresPerDegree = 111132.95;  // local frame for curves
inline constexpr double kSamePosDegrees = 1e-8;

struct LatLon {
    double lat = 0.0;
    double lon = 0.0;
};

// Haversine, nautical miles.
double distanceNm(double lat1, double lon1, double lat2, double lon2);
inline double distanceMetres(double lat1, double lon1, double lat2, double lon2) {
    return distanceNm(lat1, lon1, lat2, lon2) * kMetresPerNm;
}
// Initial great-circle bearing from the first point to the second, 0 to 2 pi.
double bearingRad(double lat1, double lon1, double lat2, double lon2);
// The point at a bearing (radians) and a distance in feet.
LatLon destination(double lat, double lon, double bearing, double feet);

// Longitude into -180..180; a latitude past a pole is reflected (and the
// longitude moved to the other side).
void wrapPosition(double& lat, double& lon);

// Longitude difference from `from` to `to` the shorter way round, -180..180,
// so that a leg across the date line does not sweep round the globe.
inline double lonDelta(double from, double to) {
    double d = std::fmod(to - from, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    return d;
}

// Angle into 0..2 pi.
double normalizeAngle(double a);
// Signed shortest turn from `from` to `to`, -pi..pi (positive: to the right).
double angleDiff(double from, double to);

// Both coordinates equal within 1e-8 degree.
inline bool samePosition(double lat1, double lon1, double lat2, double lon2) {
    return std::fabs(lat1 - lat2) <= kSamePosDegrees && std::fabs(lon1 - lon2) <= kSamePosDegrees;
}

// The local frame used for ground curves: metres north and east of an origin.
struct LocalFrame {
    double originLat = 0.0, originLon = 0.0, cosLat = 1.0;
    LocalFrame() = default;
    LocalFrame(double lat, double lon) : originLat(lat), originLon(lon), cosLat(std::cos(lat * kDegToRad)) {}
    void toLocal(double lat, double lon, double& north, double& east) const {
        north = (lat - originLat) * kMetresPerDegree;
        east = (lon - originLon) * kMetresPerDegree * cosLat;
    }
    LatLon toLatLon(double north, double east) const {
        return {originLat + north / kMetresPerDegree, originLon + east / (kMetresPerDegree * cosLat)};
    }
};

}  // namespace lks::traffic
