#pragma once
// Small shared types for aircraft type (model) and airline codes.
#include <cstdint>
#include <string_view>

namespace lks {

// Index of an interned aircraft type designator; 0 means "no model".
using ModelIndex = uint16_t;
// Index of an interned ICAO airline code; 0 means "no airline".
using AirlineIndex = uint16_t;

// Size class of a model. Values are stored in files and compared, keep them fixed.
enum class AircraftCategory : uint8_t {
    Light = 0,
    Buzjets = 1,
    Large = 2,
    Heavy = 3,
    HighPerf = 4,
    Rotorcraft = 5,
};

inline constexpr int kAircraftCategoryCount = 6;

// "Light", "Buzjets", "Large", "Heavy", "HighPerf", "Rotorcraft".
// A value outside the table throws std::out_of_range.
std::string_view categoryText(AircraftCategory category);
// Inverse of categoryText; throws std::out_of_range on an unknown text.
AircraftCategory categoryFromText(std::string_view text);

}  // namespace lks
