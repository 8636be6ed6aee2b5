#pragma once
// The stands of one airport and what the program learned about the aircraft
// that used them, as one airport file holds them.
#include <cstdint>
#include <string>
#include <vector>

#include "core/half_hours.h"

namespace lks {

// One use of a stand by one aircraft on one weekday.
struct LearnedEntry {
    uint16_t airline = 0;  // AirlineIndex
    uint16_t type = 0;     // ModelIndex
    std::string callsign;
    std::string registration;
    HalfHours hours;
    int32_t day = 0;  // 1 (Monday) .. 7
    bool soft = false;
    bool cpl = false;
};

struct Stand {
    std::vector<LearnedEntry> learned;
    std::string name;
    std::vector<int32_t> adjacent;
    double lat = 0.0, lon = 0.0;
    double heading = 0.0;  // degrees true
    double radius = 0.0;   // nautical miles
    int32_t id = 0;
    bool cargo = false;
    uint8_t ramp = 0;
    bool heli = false;
    bool manual = false;
    bool radiusChanged = false, cargoChanged = false;
    bool excluded = false;
};

struct AirportFileHeader {
    std::string publisher;
    std::string airportName;  // ICAO code
    int32_t rtTrafficWeek = 0;  // half-hours of live traffic recorded
    int32_t numParkpos = 0;
    bool handmade = false;
    int32_t altitude = 0;  // feet
    int32_t qfReal = 0, qfSoft = 0;  // percent
    std::string bglPath;
    std::string programVersion;  // learned files only: the version that wrote it
};

struct AirportFile {
    AirportFileHeader header;
    std::vector<Stand> stands;  // sorted by id after reading
};

}  // namespace lks
