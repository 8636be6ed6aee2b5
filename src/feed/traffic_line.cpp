/*
 * Turns one comma-separated feed line into a TrafficReport. parseTrafficLine checks the fields in
 * a fixed order: timestamp, position, range from the user, registration, callsign collection, type
 * filter, heading, hexid, speeds, altitude rule, callsign, ground distance, track, vertical rate,
 * route, bank and true airspeed. A malformed field throws a runtime_error naming it, while a valid
 * but unwanted line returns nothing. Helpers split the line, read leading numbers with from_chars
 * and decide ground or airborne. Apart from the feed clock and the two LineContext callbacks,
 * parsing reads only its arguments.
 */
#include "feed/traffic_line.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace lks {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kEarthRadiusNm = 3437.746770784939;
// A longer registration drops the line silently in step 4.
constexpr std::size_t kMaxRegistration = 12;
// Radius around the current airport within which ground reports are kept, in step 13.
constexpr double kGroundRadiusNm = 5.0;
// Latest timestamp a calendar breakdown still handles (year 9999).
constexpr double kLastTimestamp = 253402300799.0;

// Message text is "name:text", e.g. "gs:abc".
std::runtime_error fieldError(std::string_view name, std::string_view text) {
    return std::runtime_error(fmt::format("{}:{}", name, text));
}

// from_chars over the field: a number prefix, "inf"/"nan" in any case, leading minus.
bool parseLeadingDouble(std::string_view text, double& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    // Leading whitespace and a leading '+' fail here. Trailing text is allowed, e.g. "12.5kt"
    // reads as 12.5, and a value too large for a double gives result_out_of_range, which also
    // fails.
    auto [ptr, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && ptr != first;
}

bool isNull(std::string_view text) { return text == "null"; }

// A "null" route field becomes an empty code, not an error.
IataCode airportCode(std::string_view text) {
    if (isNull(text)) return IataCode{};
    return IataCode(text);  // throws the FixedCode error for anything but 3 letters or digits
}

// Decimal digits from the start; nothing when there is no digit or the value overflows 32 bits.
std::optional<uint32_t> leadingHexid(std::string_view text) {
    uint64_t value = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > 0xffffffffULL) return std::nullopt;
    }
    if (i == 0) return std::nullopt;
    return static_cast<uint32_t>(value);
}

}  // namespace

// Example: "a,,b," gives four fields "a", "", "b" and "", and an empty line gives one empty field.
// The views point into line, which must outlive them.
void splitFields(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    const char* p = line.data();
    const char* end = p + line.size();
    for (;;) {
        const void* hit = std::memchr(p, ',', static_cast<std::size_t>(end - p));
        if (hit == nullptr) {
            fields.emplace_back(p, static_cast<std::size_t>(end - p));
            return;
        }
        const char* comma = static_cast<const char*>(hit);
        fields.emplace_back(p, static_cast<std::size_t>(comma - p));
        p = comma + 1;
    }
}

double parseNumberField(std::string_view text, std::string_view name) {
    double value = 0.0;
    // from_chars accepts "inf" and "nan", so non-finite results are refused separately.
    if (!parseLeadingDouble(text, value) || !std::isfinite(value)) throw fieldError(name, text);
    return value;
}

// The order matters: a missing category accepts at once, skipping the length and non-aircraft
// checks, so type "BALL" with category "null" passes.
bool aircraftFilterAccepts(std::string_view type, std::string_view category) {
    if (type.empty() || isNull(type)) return false;
    if (category.empty() || isNull(category)) return true;
    static constexpr std::array<std::string_view, 5> kGroundCategories{"B1", "B2", "B4", "C1", "C2"};
    for (auto c : kGroundCategories)
        if (category == c) return false;
    if (type.size() > 4) return false;
    // Not aircraft: balloons, emergency and service vehicles, gliders, parachutists, ships, towers.
    static constexpr std::array<std::string_view, 10> kNonAircraft{"BALL", "EMER", "GLID", "GRND", "GND",
                                                                  "PARA", "SERV", "SHIP", "VENT", "TWR"};
    for (auto t : kNonAircraft)
        if (type == t) return false;
    return true;
}

std::optional<double> applyAltitudeRule(const AltitudeRuleInput& in) {
    double alt = in.altitude;
    const double gs = in.groundSpeed;
    // !(alt > 0) also catches NaN, which parseTrafficLine lets through for altitude.
    if (!(alt > 0.0)) alt = 0.0;  // also not a number
    if (alt > 0.0 && alt < 14000.0) {
        // Without an elevation, -1000 makes d at least 1000 for any positive altitude, so only the
        // speed check below can ground such a report. Example with elevation 100: altitude 120 at
        // 60 kt gives d = 20, within 42 ft at 120 kt or less, so it is ground.
        const double elevation = in.hasAirportElevation ? in.airportElevation : -1000.0;
        const double d = alt - elevation;
        const double ad = std::fabs(d);
        if (d <= 0.0 || (ad <= 42.0 && gs <= 120.0) || (ad <= 84.0 && gs <= 80.0) || (ad <= 108.0 && gs <= 43.0))
            alt = 0.0;
    }
    // At 35 kt or less a report is ground at any altitude, including above 14000 ft.
    if (alt > 0.0 && gs <= 35.0) alt = 0.0;
    if (!in.airborneOnly) return alt;
    // Airborne only: a ground report never passes, whatever the airport's elevation.
    if (alt <= 0.0) return std::nullopt;
    // Airborne only keeps a report more than 300 ft from the airport elevation, or from 0 without
    // one. Example: an airport at 5000 ft rejects 5200 ft.
    const double reference = in.hasAirport && in.hasAirportElevation ? in.airportElevation : 0.0;
    if (std::fabs(alt - reference) > 300.0) return alt;
    return std::nullopt;
}

double defaultTrueAirspeed(double altitude) {
    // Bounds are inclusive: 2000 ft gives 180, 2001 ft gives 220.
    if (altitude <= 2000.0) return 180.0;
    if (altitude <= 5000.0) return 220.0;
    if (altitude <= 10000.0) return 250.0;
    if (altitude <= 20000.0) return 350.0;
    return 430.0;
}

double greatCircleNm(double lat1, double lon1, double lat2, double lon2) {
    const double phi1 = lat1 * kDegToRad;
    const double phi2 = lat2 * kDegToRad;
    const double dphi = (lat2 - lat1) * kDegToRad;
    const double dlambda = (lon2 - lon1) * kDegToRad;
    const double s1 = std::sin(dphi / 2.0);
    const double s2 = std::sin(dlambda / 2.0);
    const double a = s1 * s1 + std::cos(phi1) * std::cos(phi2) * s2 * s2;
    // Haversine formula in atan2 form. With this radius one degree of latitude is 60 NM.
    return 2.0 * std::atan2(std::sqrt(a), std::sqrt(1.0 - a)) * kEarthRadiusNm;
}

std::optional<TrafficReport> parseTrafficLine(const std::vector<std::string_view>& fields, std::string_view line,
                                              const LineContext& ctx, std::atomic<double>& feedClock) {
    using namespace field;
    // Thrown before the clock is touched, so a short line never moves it.
    if (fields.size() < kMinimumFields)
        throw std::runtime_error(fmt::format("line has {} fields, {} needed", fields.size(), kMinimumFields));

    // 1. The feed clock moves with every line that carries a usable time stamp.
    const std::string_view stampText = fields[kTimestamp];
    const double stamp = parseNumberField(stampText, "timestamp");
    // The stamp must be positive and no later than kLastTimestamp.
    if (!(stamp > 0.0) || stamp > kLastTimestamp) throw fieldError("timestamp", stampText);
    feedClock.store(stamp, std::memory_order_relaxed);

    // 2. Position.
    const double lat = parseNumberField(fields[kLatitude], "lat");
    const double lon = parseNumberField(fields[kLongitude], "lon");
    // Both coordinates within 0.0001 degrees of zero are taken as no position.
    if (lat < -90.0 || lat > 90.0 || lon < -180.0 || lon > 180.0 ||
        (std::fabs(lat) <= 0.0001 && std::fabs(lon) <= 0.0001))
        throw std::runtime_error(fmt::format("invalid lalo: {:.6f},{:.6f}", lat, lon));

    // 3. Range round the user aircraft.
    if (greatCircleNm(ctx.referenceLatitude, ctx.referenceLongitude, lat, lon) > ctx.rangeNm) return std::nullopt;

    // 4. Registration.
    std::string_view registration = fields[kRegistration];
    if (registration.size() > kMaxRegistration) return std::nullopt;
    if (isNull(registration)) registration = {};

    // 5. Callsigns seen round the user, for static parking.
    const std::string_view callsignField = fields[kCallsign];
    // Runs before the type filter and the hexid check, so callsigns of in-range non-aircraft are
    // collected too.
    if (ctx.collectCallsign && !callsignField.empty() && !isNull(callsignField) &&
        callsignField.find('@') == std::string_view::npos)
        ctx.collectCallsign(callsignField);

    // 6. Only aircraft.
    const std::string_view type = fields[kType];
    if (!aircraftFilterAccepts(type, fields[kCategory])) return std::nullopt;

    TrafficReport r;
    r.timestamp = stamp;
    r.latitude = lat;
    r.longitude = lon;
    // Without an interner every report gets type index 0.
    r.typeIdx = ctx.internModel ? ctx.internModel(type) : 0;

    // 7. True heading, only from a direct ADS-B source.
    if (fields[kSource] == "adsb_icao") {
        const double th = parseNumberField(fields[kTrueHeading], "trueheading");
        if (th > 360.0) throw std::runtime_error(fmt::format("trueheading: {:.2f}", th));
        if (th == 0.0) {
            // Nonzero headings are plain radians, e.g. 90 gives pi/2.
            r.heading = 2.0 * kPi;  // 0 would read as "no heading" further on
            r.hasHeading = r.trueHeadingReported = true;
        } else if (th > 0.0) {
            r.heading = th * kDegToRad;
            r.hasHeading = r.trueHeadingReported = true;
        }
    }

    // 8. Transponder address as a decimal number.
    const auto hexid = leadingHexid(fields[kHexid]);
    if (!hexid) throw std::runtime_error(std::string("hexid incorrect").append(fields[kHexid]));
    // 10000 itself is dropped as well.
    if (*hexid <= 10000) return std::nullopt;  // ids up to 9999 belong to static aircraft
    r.hexid = *hexid;

    // 9. Ground speed.
    r.groundSpeed = parseNumberField(fields[kGroundSpeed], "gs");

    // 10. Altitude.
    double rawAltitude = 0.0;
    const std::string_view altText = fields[kAltitude];
    // Only infinity is refused here; NaN reaches the altitude rule, which reads it as ground.
    if (!parseLeadingDouble(altText, rawAltitude) || std::isinf(rawAltitude))
        throw std::runtime_error(fmt::format("altitude {} incorrect, from: {}", altText, line));
    const auto altitude = applyAltitudeRule({rawAltitude, r.groundSpeed, ctx.hasAirportElevation,
                                             ctx.airportElevation, ctx.hasAirport, ctx.airborneOnly});
    if (!altitude) return std::nullopt;
    r.altitude = *altitude;
    r.airborne = r.altitude > 0.0;

    // 11. Callsign.
    std::string_view callsign = callsignField;
    // "null" and any value containing '@' become empty, the same test step 5 applies before
    // collecting.
    if (isNull(callsign) || callsign.find('@') != std::string_view::npos) callsign = {};
    if (callsign == "ERARMTR1" || callsign == "AIRPORT1" || callsign == "00000000") return std::nullopt;

    // 12. Something must name the aircraft.
    if (callsign.empty() && registration.empty()) return std::nullopt;

    // 13. Ground traffic only at the current airport.
    if (!r.airborne && (!ctx.hasAirport || greatCircleNm(ctx.airportLatitude, ctx.airportLongitude, lat, lon) >
                                               kGroundRadiusNm))
        return std::nullopt;

    // 14. Track.
    const std::string_view trackText = fields[kTrack];
    if (!trackText.empty()) {
        double track = 0.0;
        if (!parseLeadingDouble(trackText, track) || !std::isfinite(track))
            throw std::runtime_error(std::string("track incorrect ").append(trackText));
        r.track = track;
    }
    // A track of 0, given or left unset, falls back to the heading in degrees, so a heading of
    // 2*pi gives 360.
    if (r.track == 0.0 && r.hasHeading) r.track = r.heading * kRadToDeg;

    // 15. Vertical rate.
    r.verticalRate = parseNumberField(fields[kVerticalRate], "vs");

    // 16. Route.
    r.origin = airportCode(fields[kOrigin]);
    r.destination = airportCode(fields[kDestination]);

    // 17. Bank, only in the air.
    if (r.airborne) {
        const double roll = parseNumberField(fields[kRoll], "roll");
        // -1 and 0 both mean no bank. The sign is flipped, so a roll of 15 gives a bank of about
        // -0.262 rad.
        if (roll != -1.0 && roll != 0.0) {
            r.bank = -roll * kDegToRad;
            r.hasBank = true;
        }
    }

    // 18. True airspeed.
    double tas = 0.0;
    const std::string_view tasText = fields[kTrueAirspeed];
    if (!parseLeadingDouble(tasText, tas) || !std::isfinite(tas))
        throw std::runtime_error(std::string("TAS incorrect").append(tasText));
    // The fallback uses the altitude after the altitude rule, so a ground report gets 180.
    r.trueAirspeed = tas == -1.0 ? defaultTrueAirspeed(r.altitude) : tas;

    // 19. Shown 30 s after it arrived.
    r.dueTick = ctx.tick + kReportDelayTicks;

    // The views into line are copied into owning strings only now, after every drop has been
    // decided.
    r.callsign.assign(callsign);
    r.registration.assign(registration);
    return r;
}

}  // namespace lks
