#pragma once
// One installed livery: a usable [fltsim.N] section of an aircraft.cfg file.
#include <cstdint>
#include <string>

#include "liveries/codes.h"

namespace lks {

struct Livery {
    std::string title;         // unique across one scan, blanks removed at both ends
    std::string registration;  // from atc_id, found in the title, or empty
    AirlineIndex airline = 0;
    ModelIndex model = 0;
    uint16_t priority = 0;  // position of the livery folder, 0 for the first
    bool cargo = false;
};

}  // namespace lks
