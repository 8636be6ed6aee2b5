#pragma once
// The livery scan: every usable [fltsim.N] section of the aircraft.cfg files
// below the configured livery folders becomes a Livery; the result goes to
// output/LiveriesScanned.xml and the problems to the report files in
// output/info. Runs on the start-up thread when SCAN_LIVERIES is set, with the
// files read by parallel tasks.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "liveries/livery.h"
#include "liveries/livery_paths.h"
#include "liveries/livery_scan_report.h"
#include "liveries/reference_db.h"

namespace lks {

struct LiveryFolder {
    std::string parameter;  // "lfolder3"
    std::filesystem::path path;
    uint16_t priority = 0;  // position among the non-empty folder parameters
};

// The non-empty lfolder0..lfolder9 in order. A folder that does not exist
// throws UserErrorException 243, no folder at all 48.
std::vector<LiveryFolder> collectLiveryFolders();

// Tasks at once: the hardware threads, 2 when the platform does not say.
unsigned defaultScanTasks();

struct ScanProgress {
    std::atomic<std::size_t> filesFound{0};
    std::atomic<std::size_t> filesProcessed{0};
};

// One scan's shared state: reports, claimed titles, titles not to use.
class LiveryScanner {
public:
    LiveryScanner(const ReferenceDatabase& db, std::unordered_set<std::string> dontUseTitles, unsigned maxTasks);
    ~LiveryScanner();
    LiveryScanner(const LiveryScanner&) = delete;
    LiveryScanner& operator=(const LiveryScanner&) = delete;

    // Walks one folder recursively and returns its liveries in file order.
    // Throws std::runtime_error "Future wait timed out after 10 seconds".
    std::vector<Livery> walkFolder(const std::filesystem::path& folder, uint16_t priority);

    ScanReports& reports() { return reports_; }
    const ScanProgress& progress() const { return progress_; }
    // The walk stopped early because the session is ending.
    bool stopped() const { return stopped_; }

private:
    class Impl;
    Impl* impl_;
    ScanReports reports_;
    ScanProgress progress_;
    bool stopped_ = false;
};

// Registration records of the reference database give the airline (operator
// first) to private liveries whose registration they hold, when the record's
// type fits the livery's. What a livery says of itself is never changed.
void applyRegistrationRecords(std::vector<Livery>& liveries, const ReferenceDatabase& db, ScanReports& reports);
// LIG_PRIORITIZE: for each airline and model keep only the best folder's liveries.
void keepBestPriority(std::vector<Livery>& liveries);
// Stable, by airline code then model code (byte-wise).
void sortLiveries(std::vector<Livery>& liveries, const ReferenceDatabase& db);

enum class ScanOutcome { Saved, SaveFailed, Stopped };

// The whole scan (start-up step 5 when SCAN_LIVERIES is set). On success
// clears SCAN_LIVERIES; on a failed save keeps it. Throws UserErrorException
// 243, 48 or 53 ("no liveries found").
ScanOutcome gf_scanLiveries(const ReferenceDatabase& db, const LiveryPaths& paths, unsigned maxTasks);

}  // namespace lks
