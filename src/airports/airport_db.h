#pragma once
// The world's airports: codes, reference position, elevation and stand count,
// read once at start-up from input/airports.enc and read-only afterwards.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "airports/airport_record.h"
#include "liveries/code_table.h"

namespace lks {

// The nearest stand of an airport to a position, as the airport files know it.
struct NearestStand {
    std::string name;
    double distanceNm = 0.0;
};
// Answers "no stands" (nullopt) when the airport has no stand data.
using NearestStandFinder =
    std::function<std::optional<NearestStand>(const AirportRecord& airport, double latitude, double longitude)>;

struct IcaoCodeHash {
    std::size_t operator()(const IcaoCode& code) const noexcept;  // FNV-1a over the four bytes
};

class AirportDatabase {
public:
    static constexpr double kClosestRadiusNm = 5.0;

    // Decrypts `encrypted` to the .xml beside it, reads it, sorts by ICAO code
    // and removes the plain file. Errors become UserErrorException code 88 (the
    // plain file removed). A second call only reports whether airports exist.
    bool read(const std::filesystem::path& encrypted);
    // Reads a plain XML file without decrypting; the file is removed afterwards
    // like the decrypted one. Throws as read() does.
    bool readPlain(const std::filesystem::path& xmlFile);

    bool loaded() const { return loaded_; }
    const std::vector<AirportRecord>& airports() const { return airports_; }
    std::size_t size() const { return airports_.size(); }

    bool isKnownAirport(const IcaoCode& icao) const { return codes_.count(icao) > 0; }
    // Invalid text is simply not a known airport.
    bool isKnownAirport(std::string_view icao) const;
    const AirportRecord* find(const IcaoCode& icao) const;
    const AirportRecord* find(std::string_view icao) const;

    // The closest airport within 5 NM; when an earlier best (the neighbour)
    // has a stand closer to the position than the best's nearest stand, the
    // neighbour. nullptr when no airport is within 5 NM.
    const AirportRecord* findClosestAirport(double latitude, double longitude) const;

    // Installed by the airport-file code at start; the default answers "no stands".
    void setNearestStandFinder(NearestStandFinder finder);

    // Drops everything (tests).
    void clear();

private:
    bool readXml(const std::filesystem::path& xmlFile);

    // The search runs every few seconds: its lines are written when the answer changes.
    void logNeighbourLines(const AirportRecord* best, const AirportRecord* neighbour,
                           const std::string& standLine) const;

    std::vector<AirportRecord> airports_;
    std::unordered_set<IcaoCode, IcaoCodeHash> codes_;
    bool loaded_ = false;
    NearestStandFinder nearestStand_;
    mutable std::mutex lastLoggedMutex_;
    mutable IcaoCode lastBest_, lastNeighbour_;
    mutable std::string lastStandLine_;
};

// The process-wide database.
AirportDatabase& airportDb();

// Start-up entry: reads "input/airports.enc" into airportDb(). True when at
// least one airport was read; throws UserErrorException (88) on a bad file.
bool gf_readAirports();

inline bool isKnownAirport(std::string_view icao) { return airportDb().isKnownAirport(icao); }
inline const AirportRecord* findAirport(std::string_view icao) { return airportDb().find(icao); }
inline const AirportRecord* findClosestAirport(double latitude, double longitude) {
    return airportDb().findClosestAirport(latitude, longitude);
}

}  // namespace lks
