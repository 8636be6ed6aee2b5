#pragma once
#include <cstdint>

#include "core/fixed_code.h"

namespace lks {

// One airport of the airport database.
struct AirportRecord {
    IcaoCode icao;
    IataCode iata;  // empty when the file gives none
    double latitude = 0.0;
    double longitude = 0.0;
    float elevation = 0.0f;  // feet
    int32_t standCount = 0;
};

}  // namespace lks
