#pragma once
// Who flies: callsign, type and registration drawn from real registration
// records (the shipped reference database when it can be read, else a small
// built-in list of real aircraft).
#include <random>
#include <string>
#include <vector>

namespace standin {

// How an aircraft flies round the airport; follows the type's size class.
enum class Role { Airliner, Heavy, Bizjet, Light, Helicopter };

struct FleetEntry {
    std::string airline;  // ICAO airline code; empty for a private aircraft
    std::string type;     // ICAO type designator
    std::string registration;
    Role role = Role::Airliner;

    // Airline code and flight number, or the registration for a private aircraft.
    std::string callsign(int flightNumber) const;
};

class Fleet {
public:
    // Loads the registrations of the reference database (dbase.enc); falls back to
    // the built-in list (and says so on stderr) when that is not possible.
    static Fleet load(const std::string& dbaseFile);
    static Fleet builtIn();
    static Fleet of(std::vector<FleetEntry> entries, std::string source);

    const FleetEntry& pick(std::mt19937& rng) const;
    const std::vector<FleetEntry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    const std::string& source() const { return source_; }

private:
    std::vector<FleetEntry> entries_;
    std::string source_;
};

}  // namespace standin
