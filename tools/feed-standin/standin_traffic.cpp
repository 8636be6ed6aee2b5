/*
 * Turns one AircraftState into the feed's comma-separated RTTFC line, and builds the weather
 * message that holds the QNH; both functions only format strings.
 */
#include "standin_traffic.h"

#include <string_view>

#include <fmt/format.h>

namespace standin {

std::string trafficLine(const AircraftState& s, double timestamp) {
    // Empty text is sent as the literal null, so these fields are never blank.
    auto text = [](const std::string& v) -> std::string_view { return v.empty() ? "null" : std::string_view(v); };
    // Fields 0-28; the ones the program does not read stay empty.
    return fmt::format("RTTFC,{},{:.6f},{:.6f},{:.0f},{:.0f},{},{:.1f},{:.1f},{},{},{},{},{},{:.2f},,,adsb_icao,,,-1,,,"
                       "{:.1f},,{:.1f},,,A3",
                       s.hexid, s.lat, s.lon, s.onGround ? 0.0 : s.altitude, s.verticalRate, s.onGround ? 1 : 0,
                       s.track, s.groundSpeed, text(s.callsign), text(s.type), text(s.registration), text(s.origin),
                       text(s.destination), timestamp, s.roll, s.track);
}

// The doubled braces are fmt escapes, so 1013 gives {"QNH":1013}.
std::string qnhMessage(int hectopascal) { return fmt::format(R"({{"QNH":{}}})", hectopascal); }

}  // namespace standin
