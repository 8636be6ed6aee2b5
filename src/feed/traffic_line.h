#pragma once
// The traffic line parser: one comma-separated line from the feed becomes a
// TrafficReport or is dropped. Pure over its inputs; the receiver thread
// supplies the settings and the current airport.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "feed/traffic_report.h"

namespace lks {

// Field numbers of a traffic line (0-based).
namespace field {
inline constexpr int kHexid = 1, kLatitude = 2, kLongitude = 3, kAltitude = 4, kVerticalRate = 5, kTrack = 7,
                     kGroundSpeed = 8, kCallsign = 9, kType = 10, kRegistration = 11, kOrigin = 12,
                     kDestination = 13, kTimestamp = 14, kSource = 17, kTrueAirspeed = 20, kRoll = 23,
                     kTrueHeading = 25, kCategory = 28;
inline constexpr std::size_t kMinimumFields = 29;
}  // namespace field

// Everything the parser needs besides the line, captured once per line.
struct LineContext {
    double referenceLatitude = 0.0;  // the user aircraft, degrees
    double referenceLongitude = 0.0;
    double rangeNm = 0.0;  // lines farther away are dropped
    bool hasAirport = false;          // a current (park) airport is loaded
    double airportLatitude = 0.0;
    double airportLongitude = 0.0;
    bool hasAirportElevation = false;
    double airportElevation = 0.0;  // feet
    bool airborneOnly = false;
    Tick tick = 0;
    // Interns a type designator into the model code table.
    std::function<ModelIndex(std::string_view)> internModel;
    // Called with an accepted-range callsign while callsigns are collected; may be empty.
    std::function<void(std::string_view)> collectCallsign;
};

// Splits at every ',' keeping empty fields; the text after the last comma is the last field.
void splitFields(std::string_view line, std::vector<std::string_view>& fields);

// Locale-free number at the start of the text; throws std::runtime_error "{name}:{text}" when
// the text does not start with a number or the number is not finite.
double parseNumberField(std::string_view text, std::string_view name);

// Type designator and ADS-B emitter category.
bool aircraftFilterAccepts(std::string_view type, std::string_view category);

struct AltitudeRuleInput {
    double altitude = 0.0;  // feet, as received
    double groundSpeed = 0.0;
    bool hasAirportElevation = false;
    double airportElevation = 0.0;
    bool hasAirport = false;
    bool airborneOnly = false;
};
// The altitude after the rule (0: on the ground), or nothing when the line is rejected.
std::optional<double> applyAltitudeRule(const AltitudeRuleInput& in);

// The true airspeed assumed for an altitude when the feed says -1.
double defaultTrueAirspeed(double altitude);

// Great-circle distance in nautical miles (sphere of 10800/pi NM radius).
double greatCircleNm(double lat1, double lon1, double lat2, double lon2);

// Parses the fields of one line (at least kMinimumFields). Returns the report,
// or nothing for a silent drop; throws std::exception for a faulty line.
// The feed clock receives the line's timestamp before any check is made, so a
// dropped line still advances it.
std::optional<TrafficReport> parseTrafficLine(const std::vector<std::string_view>& fields, std::string_view line,
                                              const LineContext& context, std::atomic<double>& feedClock);

}  // namespace lks
