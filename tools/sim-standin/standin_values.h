#pragma once
// The simulation variables the stand-in knows, read and written in the
// units and data types a client asks for.
#include "sim/simconnect_wire.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lks::standin {

// The user aircraft's static CG height above the ground, feet. AI models have their own.
inline constexpr double kUserCgFeet = 6.5;

struct Datum {
    std::string name;   // lower case
    std::string units;  // lower case
    sc::DataType type;
};

// One aircraft as the variables see it: angles in degrees, heights in feet, speeds in knots.
struct Body {
    double latitude = 0, longitude = 0, altitude = 0;
    double pitch = 0, bank = 0, heading = 0;
    double altAboveGround = 0, groundAltitude = 0;
    double groundSpeed = 0, airspeed = 0, verticalSpeed = 0;  // kt, kt, ft/s
    bool onGround = false;
    double staticCgFeet = kUserCgFeet;
    int64_t lights = 0;
    double zuluTime = 0;
    int64_t dayOfYear = 1, year = 2024;
    std::string title, model, atcId;
};

// The datums back to back, each in its type's encoding; STRINGV padded to 4 bytes.
std::vector<uint8_t> encodeData(const std::vector<Datum>& definition, const Body& body);
// Bytes the definition takes in a SetData (0 when it holds a variable-length datum).
uint32_t definitionSize(const std::vector<Datum>& definition);
// Applies a SetData block to the body; false when the block is too short.
bool decodeData(const std::vector<Datum>& definition, const uint8_t* data, size_t size, Body& body);

}  // namespace lks::standin
