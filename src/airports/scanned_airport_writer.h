#pragma once
// The airport file of one airport found by the scenery scan: header values and
// stands in the airport file format, written through a temporary file and a
// rename so that a reader never sees half a file.
#include <filesystem>
#include <string>
#include <vector>

#include "airports/bgl_reader.h"

namespace lks {

struct ScannedAirportFile {
    std::string publisher;
    std::string icao;
    int32_t altitudeFt = 0;
    std::string bglPath;
    std::vector<BglStand> stands;  // in file order; ids are given by position (1, 2, ...)
};

// Stands in name order, numbers compared by value ("g2" before "g10"); helipads last.
void sortScannedStands(std::vector<BglStand>& stands);

std::string scannedAirportXml(const ScannedAirportFile& file);

// False when the file could not be written; an older file then stays whole.
bool writeScannedAirportFile(const std::filesystem::path& target, const ScannedAirportFile& file);

}  // namespace lks
