#include "standin_traffic.h"

#include <array>

#include <fmt/format.h>

namespace standin {

std::string trafficLine(const AircraftState& s, double timestamp) {
    std::array<std::string, 29> f;
    f[0] = "RTTFC";
    f[1] = std::to_string(s.hexid);
    f[2] = fmt::format("{:.6f}", s.lat);
    f[3] = fmt::format("{:.6f}", s.lon);
    f[4] = fmt::format("{:.0f}", s.onGround ? 0.0 : s.altitude);
    f[5] = fmt::format("{:.0f}", s.verticalRate);
    f[6] = s.onGround ? "1" : "0";
    f[7] = fmt::format("{:.1f}", s.track);
    f[8] = fmt::format("{:.1f}", s.groundSpeed);
    f[9] = s.callsign.empty() ? "null" : s.callsign;
    f[10] = s.type.empty() ? "null" : s.type;
    f[11] = s.registration.empty() ? "null" : s.registration;
    f[12] = s.origin;
    f[13] = s.destination;
    f[14] = fmt::format("{:.2f}", timestamp);
    f[17] = "adsb_icao";
    f[20] = "-1";
    f[23] = fmt::format("{:.1f}", s.roll);
    f[25] = fmt::format("{:.1f}", s.track);
    f[28] = "A3";
    std::string line;
    line.reserve(200);
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (i) line += ',';
        line += f[i];
    }
    return line;
}

std::string qnhMessage(int hectopascal) { return fmt::format(R"({{"QNH":{}}})", hectopascal); }

}  // namespace standin
