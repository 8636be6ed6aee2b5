/*
 * Haversine distance: the coordinate differences in radians give the squared half-chord `a`, atan2
 * turns it into the central angle, and kNmPerRadian scales that angle to nautical miles.
 */
#include "airports/great_circle.h"

#include <cmath>
#include <numbers>

namespace lks {

double greatCircleNm(double lat1, double lon1, double lat2, double lon2) {
    constexpr double kRad = std::numbers::pi / 180.0;
    const double dLat = (lat2 - lat1) * kRad;
    const double dLon = (lon2 - lon1) * kRad;
    const double s1 = std::sin(dLat / 2.0);
    const double s2 = std::sin(dLon / 2.0);
    const double a = s1 * s1 + std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * s2 * s2;
    return 2.0 * std::atan2(std::sqrt(a), std::sqrt(1.0 - a)) * kNmPerRadian;
}

}  // namespace lks
