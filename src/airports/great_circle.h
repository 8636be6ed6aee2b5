#pragma once
// Great-circle distance on a sphere of radius 10800/pi nautical miles (one
// nautical mile per minute of arc), haversine on degrees.
namespace lks {

inline constexpr double kNmPerRadian = 3437.746770784939;
inline constexpr double kMetresPerNm = 1852.0;

double greatCircleNm(double lat1, double lon1, double lat2, double lon2);

}  // namespace lks
