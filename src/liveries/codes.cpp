/*
 * Converts AircraftCategory to and from its text through one table whose position equals the
 * enum's numeric value.
 */
#include "liveries/codes.h"

#include <array>
#include <stdexcept>
#include <string>

namespace lks {
namespace {
constexpr std::array<std::string_view, kAircraftCategoryCount> kCategoryTexts = {
    "Light", "Buzjets", "Large", "Heavy", "HighPerf", "Rotorcraft",
};
}  // namespace

std::string_view categoryText(AircraftCategory category) {
    // Heavy (3) reads entry 3, "Heavy"; any value of 6 or more throws instead of reading past the
    // table.
    auto value = static_cast<std::size_t>(category);
    if (value >= kCategoryTexts.size())
        throw std::out_of_range("AircraftCategory out of range: " + std::to_string(value));
    return kCategoryTexts[value];
}

AircraftCategory categoryFromText(std::string_view text) {
    // The match is exact and case-sensitive, so "heavy" throws.
    for (std::size_t i = 0; i < kCategoryTexts.size(); ++i)
        if (kCategoryTexts[i] == text) return static_cast<AircraftCategory>(i);
    throw std::out_of_range("unknown AircraftCategory text: " + std::string(text));
}

}  // namespace lks
