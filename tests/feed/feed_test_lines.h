#pragma once
// A valid airborne traffic line near Zurich with any field replaced.
#include <map>
#include <string>
#include <vector>

namespace lks::test {

inline std::vector<std::string> defaultTrafficFields() {
    std::vector<std::string> f(29);
    f[0] = "x";
    f[1] = "4512345";       // hexid
    f[2] = "47.5";          // lat
    f[3] = "8.6";           // lon
    f[4] = "5000";          // altitude
    f[5] = "-500";          // vs
    f[7] = "140";           // track
    f[8] = "220";           // gs
    f[9] = "SWR123";        // callsign
    f[10] = "A320";         // type
    f[11] = "HB-JLT";       // registration
    f[12] = "lhr";          // origin
    f[13] = "ZRH";          // destination
    f[14] = "1700000000.5"; // timestamp
    f[17] = "adsb_icao";
    f[20] = "250";          // TAS
    f[23] = "2.5";          // roll
    f[25] = "141";          // trueheading
    f[28] = "A3";           // category
    return f;
}

inline std::string trafficLine(const std::map<int, std::string>& overrides = {}) {
    auto f = defaultTrafficFields();
    for (const auto& [i, v] : overrides) f[static_cast<std::size_t>(i)] = v;
    std::string line;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (i) line += ',';
        line += f[i];
    }
    return line;
}

}  // namespace lks::test
