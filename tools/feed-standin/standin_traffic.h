#pragma once
// One aircraft's state at a moment, and the feed's comma-separated line for it.
#include <cstdint>
#include <string>

namespace standin {

struct AircraftState {
    uint32_t hexid = 0;  // the 24-bit address, sent in decimal
    std::string callsign;
    std::string type;          // ICAO type designator
    std::string registration;  // "null" when unknown
    std::string origin = "null";
    std::string destination = "null";
    double lat = 0, lon = 0;
    double altitude = 0;  // feet barometric; 0 on the ground
    double groundSpeed = 0;
    double track = 0;
    double verticalRate = 0;
    double roll = 0;
    bool onGround = false;
};

// The 29 fields the program reads, in its order; unused fields are left empty.
std::string trafficLine(const AircraftState& s, double timestamp);

// A weather message carrying the QNH in hectopascal.
std::string qnhMessage(int hectopascal);

}  // namespace standin
