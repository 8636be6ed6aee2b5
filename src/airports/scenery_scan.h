#pragma once
// The scenery airport scan: the add-on airport folders (afolder0..9) are
// walked for BGL files, each file is read by a scan task, and every airport
// with parking positions becomes an airport file in airports/my_ORBX (the
// simulator vendor's add-ons) or airports/my_thirdparty. Runs on the start-up
// thread when SCAN_AIRPORTS is set; its lines go to output/info/AirportsScanLog.txt.
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "airports/bgl_reader.h"

namespace lks {

class ReferenceDatabase;

struct AirportFolder {
    std::string parameter;  // "afolder2"
    std::filesystem::path path;
};

// The non-empty afolder0..afolder9 in order, each logged. A folder inside the
// simulator's own Scenery folder throws UserErrorException 99, no folder at all 48.
std::vector<AirportFolder> collectAirportFolders(const std::filesystem::path& stockScenery);

// Whether `path` is `folder` or below it, compared as Windows does (case-insensitive, either slash).
bool isInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);

// The scan's own log, filled by all tasks; room for 2048 lines from the start.
class ScanLog : public BglLog {
public:
    ScanLog();
    void line(std::string text) override;
    std::vector<std::string> lines() const;
    bool writeTo(const std::filesystem::path& file) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

enum class SceneryMode { Addon, Stock };

// What the scan needs to know beyond the files themselves.
struct SceneryScanSetup {
    std::function<std::string(const std::filesystem::path&)> publisherOf;
    std::function<bool(std::string_view icao)> isSimAddonAirport;
    std::function<bool(std::string_view publisher, std::string_view icao)> isThirdPartyAirport;
    // The stand count of an archived airport file of this source, if there is one.
    std::function<std::optional<int>(std::string_view icao, std::string_view source)> archivedStandCount;
    std::filesystem::path stockScenery;
    std::filesystem::path airportsFolder = "airports";
    unsigned workers = 2;
};

// The program's setup: publishers and airport lists of the reference database,
// archived files read from airports/my_simaddon and airports/my_thirdparty2024.
SceneryScanSetup scanSetupFrom(const ReferenceDatabase& db, const std::filesystem::path& stockScenery,
                               unsigned workers);
// num_parkpos of airports/my_simaddon (source "simaddon") or airports/my_thirdparty2024 (others).
std::optional<int> archivedStandCountOnDisk(const std::filesystem::path& airportsFolder, std::string_view icao,
                                            std::string_view source);

class SceneryScanner {
public:
    SceneryScanner(SceneryScanSetup setup, ScanLog& log);
    ~SceneryScanner();
    SceneryScanner(const SceneryScanner&) = delete;
    SceneryScanner& operator=(const SceneryScanner&) = delete;

    // Walks one folder recursively, a scan task per BGL file; returns when all
    // are done. Throws std::runtime_error "Future wait timed out after 10 seconds".
    void walkFolder(const std::filesystem::path& folder, SceneryMode mode);
    // One file on the calling thread.
    void scanFile(const std::filesystem::path& file, SceneryMode mode);

    // ICAO codes of the airports that got a file, by folder.
    std::set<std::string> simAddonAirports() const;
    std::set<std::string> thirdPartyAirports() const;
    std::size_t filesFound() const { return filesFound_; }
    std::size_t filesScanned() const { return filesScanned_; }
    // The walk stopped early because the session is ending.
    bool stopped() const { return stopped_; }

private:
    struct Generation;
    void airport(const BglAirport& a, const std::filesystem::path& file, SceneryMode mode);
    void generate(const BglAirport& a, const std::string& source, const std::filesystem::path& file);
    Generation& generationFor(const std::filesystem::path& target);

    SceneryScanSetup setup_;
    ScanLog& log_;
    std::atomic<std::size_t> filesFound_{0};
    std::atomic<std::size_t> filesScanned_{0};
    bool stopped_ = false;
    mutable std::mutex resultsMutex_;
    std::set<std::string> simAddon_;
    std::set<std::string> thirdParty_;
    std::mutex generationsMutex_;
    std::map<std::filesystem::path, std::unique_ptr<Generation>> generations_;
};

// The whole scan (start-up step 6 when SCAN_AIRPORTS is set). Clears
// SCAN_AIRPORTS when it has run through. Throws UserErrorException for the
// folder parameters.
void gf_scanSceneryAirports(const ReferenceDatabase& db, const std::filesystem::path& stockScenery, unsigned workers);
// The same with its setup given; `isKnownAirport` asks the airport database.
void runSceneryScan(SceneryScanSetup setup, const std::function<bool(std::string_view)>& isKnownAirport);

}  // namespace lks
