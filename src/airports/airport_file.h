#pragma once
// The airport file: XML with a `parameters` header and one `parkpos` per
// stand, each with its learned `opt` entries. The same format serves the
// archive files, the files made from scenery and the program's learned files.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "airports/stand.h"

namespace lks {

// A file that cannot be used; what() is the log text.
class AirportFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the text of an airport file. `name` labels the messages. Throws
// AirportFileError with the reading check's text on the first problem.
// Learned entries with a problem of their half-hour set are logged and dropped.
AirportFile parseAirportFile(std::string_view xml, std::string_view name);
// Loads and parses a file; a parse error reads "{}: could not load file: {}".
AirportFile readAirportFile(const std::filesystem::path& path, std::string_view icao);

// Settings recorded in a learned file, in order: (name, value).
using RecordedSettings = std::vector<std::pair<std::string, std::string>>;

// The XML text of an airport file. With `settings` (learned files) the header
// is written in the learned order followed by the settings.
std::string airportFileXml(const AirportFile& file, const RecordedSettings* settings = nullptr);
// Writes through a temporary file and a rename; false when that failed.
bool writeAirportFile(const AirportFile& file, const std::filesystem::path& path,
                      const RecordedSettings* settings = nullptr);

// "a:b" for one run of half-hours, else "a,b,c"; read back by gf_hours2bitset.
std::string hoursText(const HalfHours& hours);

// Fills every stand's `adjacent` list: stands whose wings could touch
// (centres closer than 1.1 x the sum of both radii, plus 10 m for aircraft a
// little larger than their stand).
void computeAdjacency(std::vector<Stand>& stands);

// Binary search of a table sorted by id.
const Stand* findStandById(const std::vector<Stand>& stands, int32_t id);
Stand* findStandById(std::vector<Stand>& stands, int32_t id);

}  // namespace lks
