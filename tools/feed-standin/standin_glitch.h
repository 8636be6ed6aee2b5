#pragma once
// Single odd reports, the way a real feed sometimes sends them: a ground flag
// in the air, an airborne report while taxiing, a report from a second source
// a little behind, an altitude spike, a speed of zero. For soak and fault runs.
#include <cstdint>

#include "standin_traffic.h"

namespace standin {

enum class Glitch { GroundFlagInTheAir, AirborneWhileTaxiing, BehindAlongTrack, AltitudeSpike, ZeroSpeed };
inline constexpr int kGlitchKinds = 5;

// The glitch for the n-th glitched report: they take turns.
inline Glitch glitchFor(uint64_t n) { return static_cast<Glitch>(n % kGlitchKinds); }

// The state as the glitched report shows it.
AircraftState applyGlitch(const AircraftState& s, Glitch glitch);

}  // namespace standin
