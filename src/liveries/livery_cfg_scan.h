#pragma once
// One aircraft.cfg (or sim.cfg) file of the livery scan: its sections turned
// into liveries, its problems into the scan's report lists. Runs on the scan
// tasks; everything shared is passed in and guarded by its own lock.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "liveries/livery.h"
#include "liveries/livery_scan_report.h"
#include "liveries/livery_title.h"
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

// Registrations of at most five characters found in a title: the first in
// sorted order that is a whole word of the title, has a letter (serials and
// years never count) and that `accept` takes.
class ShortRegistrations {
public:
    explicit ShortRegistrations(const RegistrationTable& table);
    const RegRecord* findIn(std::string_view text,
                            const std::function<bool(const RegRecord&)>& accept = nullptr) const;

private:
    std::unordered_map<std::string_view, const RegRecord*> records_;
};

struct CfgScanContext {
    const ReferenceDatabase& db;
    ScanReports& reports;
    TitleClaims& titles;
    const std::unordered_set<std::string>& dontUseTitles;
    const ShortRegistrations& shortRegistrations;
};

// The file's text as UTF-8, its encoding found as for every text file the
// program reads (UTF-16 with or without a byte-order mark, UTF-8, else
// Windows-1252). nullopt with `problem` set to the message when the file
// cannot be read or decoded.
std::optional<std::string> readCfgText(const std::filesystem::path& file, std::string& problem);

// All liveries of one file, in section order. `mtl` selects the variant for
// IVAO MTL packages.
std::vector<Livery> scanCfgFile(const std::filesystem::path& file, uint16_t priority, bool mtl, CfgScanContext& ctx);

}  // namespace lks
