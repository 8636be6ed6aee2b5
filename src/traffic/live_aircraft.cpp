/*
 * Maps lifecycle states, flight phases and category numbers to fixed texts and per-category
 * constants. It builds default per-model data and formats labels for log lines. Each lookup checks
 * its index and throws std::out_of_range with a map-style message, so a bad value fails the same
 * way a map lookup would. defaultModelData joins the per-model defaults with the creation values
 * from the category table at the same index.
 */
#include "traffic/live_aircraft.h"

#include <array>
#include <fmt/format.h>
#include <stdexcept>

#include "liveries/code_table.h"
#include "traffic/geometry.h"

namespace lks::traffic {

namespace {

// The text tables answer out-of-range values like a map lookup would.
constexpr const char* kBadKey = "invalid unordered_map<K, T> key";

// The order must follow the enum values, because the index is the cast enum value.
constexpr std::array<std::string_view, 5> kStateTexts = {"buffer", "adding2sim", "active", "liveryrespawn",
                                                          "removingfromsim"};
constexpr std::array<std::string_view, 8> kPhaseTexts = {"pushing_back", "pushed_back", "taxi", "take_off",
                                                          "flying",       "parking",     "parked", "birth"};
constexpr std::array<std::string_view, 6> kCategoryTexts = {"Light", "Buzjets", "Large", "Heavy", "HighPerf",
                                                             "Rotorcraft"};

constexpr double deg(double d) { return d * kDegToRad; }

// Index = category value.
const std::array<CategoryConstants, 6> kCategoryTable = {{
    // max bank, bank change/tick, pitch change/tick, reference speed, creation A, creation B
    {deg(40), deg(0.035), deg(0.01), 90, 5.0, 0.5},
    {deg(35), deg(0.0275), deg(0.0085), 110, 4.5, 0.75},
    {deg(30), deg(0.02), deg(0.0075), 140, 4.0, 0.6},
    {deg(20), deg(0.015), deg(0.005), 150, 3.0, 0.5},
    {deg(90), deg(0.1), deg(0.03), 220, 4.5, 1.0},
    {deg(75), deg(0.06), deg(0.03), 0, 5.0, 0.75},
}};

// Pitch values are in degrees and are converted by defaultModelData; negative means nose up.
struct ModelDefaults {
    double rotationPitchDeg, climbPitchDeg, groundTurnStep, taxiSpeed;
    uint32_t settlingSteps, rotationSteps;
    bool reverseThrust;
};
// Used until the livery matching supplies per-model values.
const std::array<ModelDefaults, 6> kModelDefaults = {{
    {-6, -8, 0.0030, 12, 150, 100, false},
    {-7, -10, 0.0020, 15, 200, 150, true},
    {-7, -12, 0.0015, 16, 250, 200, true},
    {-7, -11, 0.0012, 15, 300, 250, true},
    {-8, -12, 0.0030, 18, 150, 100, false},
    {-3, -5, 0.0040, 8, 100, 100, false},
}};

}  // namespace

std::string_view stateText(LifeState state) {
    auto i = static_cast<size_t>(state);
    if (i >= kStateTexts.size()) throw std::out_of_range(kBadKey);
    return kStateTexts[i];
}

std::string_view phaseText(FlightPhase phase) {
    auto i = static_cast<size_t>(phase);
    if (i >= kPhaseTexts.size()) throw std::out_of_range(kBadKey);
    return kPhaseTexts[i];
}

std::string_view categoryText(uint32_t category) {
    if (category >= kCategoryTexts.size()) throw std::out_of_range(kBadKey);
    return kCategoryTexts[category];
}

const CategoryConstants& categoryConstants(uint32_t category) {
    if (category >= kCategoryTable.size()) throw std::out_of_range(kBadKey);
    return kCategoryTable[category];
}

ModelData defaultModelData(uint32_t category) {
    if (category >= kModelDefaults.size()) throw std::out_of_range(kBadKey);
    const ModelDefaults& d = kModelDefaults[category];
    // The index has already been checked against kModelDefaults, which has the same six entries as
    // kCategoryTable.
    const CategoryConstants& c = kCategoryTable[category];
    ModelData m;
    m.rotationPitch = deg(d.rotationPitchDeg);
    m.climbPitch = deg(d.climbPitchDeg);
    m.groundTurnStep = d.groundTurnStep;
    m.taxiSpeed = d.taxiSpeed;
    m.creationA = c.creationA;
    m.creationB = c.creationB;
    m.settlingSteps = d.settlingSteps;
    m.rotationSteps = d.rotationSteps;
    m.reverseThrust = d.reverseThrust;
    return m;
}

std::string aimoText(const AcHead& ac) {
    return fmt::format("{:3} {:4}", airlineCode(ac.airlineIdx), modelCode(ac.typeIdx));
}

std::string acLabel(const AcHead& ac) {
    // Without a registration the label uses the transponder address as six upper-case hex digits,
    // zero-padded.
    std::string id = ac.registration.empty() ? fmt::format("{:06X}", ac.hexid) : ac.registration;
    return fmt::format("{} {:8} {}", aimoText(ac), ac.callsign, id);
}

bool validCallsign(std::string_view callsign) {
    return !callsign.empty() && callsign.size() <= 8 && callsign != "@@@@@@@@";
}

}  // namespace lks::traffic
