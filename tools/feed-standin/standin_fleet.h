#pragma once
// Who flies: callsign, type and registration drawn from real registration
// records (the shipped reference database when it can be read, else a small
// built-in list of real aircraft).
#include <random>
#include <string>
#include <vector>

namespace standin {

struct FleetEntry {
    std::string airline;  // ICAO airline code
    std::string type;     // ICAO type designator
    std::string registration;
};

class Fleet {
public:
    // Loads the registrations of input/dbase.enc below programDir; falls back to the
    // built-in list (and says so on stderr) when that is not possible.
    static Fleet load(const std::string& dbaseFile);
    static Fleet builtIn();

    const FleetEntry& pick(std::mt19937& rng) const;
    std::size_t size() const { return entries_.size(); }
    const std::string& source() const { return source_; }

private:
    std::vector<FleetEntry> entries_;
    std::string source_;
};

}  // namespace standin
