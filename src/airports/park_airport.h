#pragma once
// The airport whose file is loaded: its stand table (with the learned traffic
// merged in), the recording of stand use by live aircraft, the search of the
// learned traffic for static parking, and the learned file it is saved to.
// Used by the run-loop thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "airports/airport_archive.h"
#include "airports/airport_db.h"
#include "airports/airport_file.h"
#include "airports/stand.h"

namespace lks {

// Who used a stand, for the learned traffic.
struct StandUse {
    std::string callsign;
    std::string registration;  // a trailing "_" (ghost) is removed
    uint16_t airline = 0;
    uint16_t type = 0;
};

// One learned entry proposed for a stand by lf_searchStands.
struct StandProposal {
    int32_t standId = 0;
    LearnedEntry entry;
};

enum class EntryKind { Real, Soft };

class ParkAirport {
public:
    explicit ParkAirport(AirportFolders folders = AirportFolders{}) : folders_(std::move(folders)) {}
    void setFolders(AirportFolders folders) { folders_ = std::move(folders); }
    const AirportFolders& folders() const { return folders_; }

    // Finds, loads and merges the airport file; the previous airport is
    // unloaded first. True when a file with stands was loaded; on an error the
    // airport stays set (its code and elevation) without stands.
    bool gf_readApf(const AirportRecord& airport);
    // Saves the learned file when it changed and forgets the airport.
    void unload(const RecordedSettings& settings);

    bool airportSet() const { return !icao_.empty(); }
    bool loaded() const { return loaded_; }
    const std::string& icao() const { return icao_; }
    const AirportRecord& record() const { return record_; }
    double elevationFt() const { return elevationFt_; }
    const AirportFileHeader& header() const { return header_; }
    AirportOrigin origin() const { return origin_; }

    std::vector<Stand>& stands() { return stands_; }
    const std::vector<Stand>& stands() const { return stands_; }
    Stand* stand(int32_t id) { return findStandById(stands_, id); }
    const Stand* stand(int32_t id) const { return findStandById(stands_, id); }
    const Stand* standByName(std::string_view name) const;

    // A too-small stand taken by a larger aircraft grows to `radiusNm`.
    void enlargeStand(Stand& stand, double radiusNm);
    int32_t adjustedStands() const { return adjustedStands_; }

    // Records a stand's use for the current weekday `day` (1..7) and half-hour;
    // mode 1 started parked, 0 arrived, 2 left, 3 removed far from the stand.
    void lf_addRealStandOption(int32_t standId, const StandUse& use, int mode, int32_t day, int32_t halfHour);

    // Entries of `kind` that stand at `halfHour` +/- `offset` and are still
    // there in the following half-hour, of weekday `day` (any day when
    // `anyDay`), for every stand not excluded and not skipped; one per stand
    // (random among several when `random`).
    std::vector<StandProposal> lf_searchStands(int32_t day, int32_t halfHour, int32_t offset, EntryKind kind,
                                               bool anyDay, const std::function<bool(const Stand&)>& skip,
                                               bool random, std::mt19937& rng) const;

    // Writes the learned file when something changed since the load (or always
    // with `force`). Generations of the old file are kept. False on failure.
    bool saveLearned(const RecordedSettings& settings, bool force = false);
    int32_t pendingUpdates() const { return updates_; }

    std::optional<NearestStand> nearestStand(double lat, double lon) const;

    // Forgets everything without saving (session reset).
    void clear();

private:
    bool readLearned(const std::filesystem::path& path, std::optional<AirportFile>& learned);
    void merge(AirportFile& archive, AirportFile& learned);
    void logSummary(const std::filesystem::path& path) const;

    AirportFolders folders_;
    AirportRecord record_;
    std::string icao_;
    bool loaded_ = false;
    double elevationFt_ = 0.0;
    AirportFileHeader header_;
    AirportOrigin origin_ = AirportOrigin::Stock;
    std::vector<Stand> stands_;
    int32_t adjustedStands_ = 0;
    int32_t updates_ = 0;
    std::set<int32_t> slotsSeen_;  // day x 48 + half-hour with live traffic recorded
    // Stand id -> (day x 48 + half-hour) since which its live aircraft stands there.
    std::vector<std::pair<int32_t, int32_t>> occupiedSince_;
};

// The process-wide loaded airport (run-loop thread).
ParkAirport& parkAirport();

// Version texts "a.b.c" compared by number; true when `version` is older.
bool versionOlderThan(std::string_view version, std::string_view reference);

// The stand of another airport's file (on disk) closest to a position, without
// loading it as the park airport.
std::optional<NearestStand> gf_readDestApfForClosestStand(const AirportFolders& folders, std::string_view icao,
                                                          double lat, double lon);

// The nearest-stand lookup of the closest-airport correction: the loaded
// airport from memory, others from their files on disk.
NearestStandFinder nearestStandLookup(const AirportFolders& folders);
// Installs it into the process-wide airport database.
void installNearestStandLookup(const AirportFolders& folders);

}  // namespace lks
