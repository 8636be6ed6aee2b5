/*
 * Great-circle helpers on a sphere for positions in degrees and distances in nautical miles, used
 * to place and move the synthetic traffic.
 */
#pragma once
// Small spherical helpers for the stand-in's synthetic traffic (degrees, NM).
#include <cmath>

namespace standin {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kRad = kPi / 180.0;
inline constexpr double kEarthNm = 3437.746770784939;
inline constexpr double kFeetPerNm = 6076.12;

struct LatLon {
    double lat = 0.0;
    double lon = 0.0;
};

inline double distanceNm(LatLon a, LatLon b) {
    const double s1 = std::sin((b.lat - a.lat) * kRad / 2), s2 = std::sin((b.lon - a.lon) * kRad / 2);
    const double h = s1 * s1 + std::cos(a.lat * kRad) * std::cos(b.lat * kRad) * s2 * s2;
    // Haversine distance: atan2 of sqrt(h) and sqrt(1 - h) gives the central angle, which is
    // scaled by the sphere's radius in NM.
    return 2 * std::atan2(std::sqrt(h), std::sqrt(1 - h)) * kEarthNm;
}

inline double bearingDeg(LatLon a, LatLon b) {
    const double p1 = a.lat * kRad, p2 = b.lat * kRad, dl = (b.lon - a.lon) * kRad;
    const double y = std::sin(dl) * std::cos(p2);
    const double x = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl);
    // Initial bearing from a towards b, shifted into 0 to 360, so -90 becomes 270.
    return std::fmod(std::atan2(y, x) / kRad + 360.0, 360.0);
}

inline LatLon destination(LatLon from, double bearing, double nm) {
    const double d = nm / kEarthNm, b = bearing * kRad, p1 = from.lat * kRad, l1 = from.lon * kRad;
    const double p2 = std::asin(std::sin(p1) * std::cos(d) + std::cos(p1) * std::sin(d) * std::cos(b));
    const double l2 = l1 + std::atan2(std::sin(b) * std::sin(d) * std::cos(p1), std::cos(d) - std::sin(p1) * std::sin(p2));
    // Longitude is wrapped into -180 to 180: 190 gives fmod(730, 360) - 180 = -170.
    return {p2 / kRad, std::fmod(l2 / kRad + 540.0, 360.0) - 180.0};
}

// A straight blend of the degree values, not a path along the great circle; f = 0.5 gives the
// midpoint of the coordinates.
inline LatLon interpolate(LatLon a, LatLon b, double f) { return {a.lat + (b.lat - a.lat) * f, a.lon + (b.lon - a.lon) * f}; }

}  // namespace standin
