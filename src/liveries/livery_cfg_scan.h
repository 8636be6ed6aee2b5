#pragma once
// One aircraft.cfg (or sim.cfg) file of the livery scan: its sections turned
// into liveries, its problems into the scan's report lists. Runs on the scan
// tasks; everything shared is passed in and guarded by its own lock.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "liveries/livery.h"
#include "liveries/livery_scan_report.h"
#include "liveries/reference_db.h"

namespace lks {

// Titles claimed so far in this scan; the first claim wins.
class TitleClaims {
public:
    bool claim(const std::string& title);
    void clear();

private:
    std::mutex mutex_;
    std::unordered_set<std::string> titles_;
};

// Registrations of at most five characters, in sorted order, found in a title.
class ShortRegistrations {
public:
    explicit ShortRegistrations(const RegistrationTable& table);
    const RegRecord* findIn(std::string_view text) const;

private:
    std::vector<const RegRecord*> records_;
};

// Titles of 256 bytes or more cannot be given to the simulator.
inline constexpr std::size_t kMaxTitleBytes = 255;

struct CfgScanContext {
    const ReferenceDatabase& db;
    ScanReports& reports;
    TitleClaims& titles;
    const std::unordered_set<std::string>& dontUseTitles;
    const ShortRegistrations& shortRegistrations;
};

// The file's text as UTF-8 (BOMs for UTF-16 and UTF-8 honoured, other bytes
// read as UTF-8 when valid, else as Windows-1252). nullopt with `problem` set
// to the message when the file cannot be read or decoded.
std::optional<std::string> readCfgText(const std::filesystem::path& file, std::string& problem);

// All liveries of one file, in section order. `mtl` selects the variant for
// IVAO MTL packages.
std::vector<Livery> scanCfgFile(const std::filesystem::path& file, uint16_t priority, bool mtl, CfgScanContext& ctx);

}  // namespace lks
