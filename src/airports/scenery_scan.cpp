/*
 * Scans add-on scenery folders for BGL files and turns each airport that has parking positions
 * into an airport file. runSceneryScan collects the afolder parameters, empties the two output
 * folders and hands each folder to SceneryScanner::walkFolder. walkFolder walks the folder on the
 * calling thread and queues one TaskPool task per BGL file. Each task runs scanFile, then airport,
 * which decides by publisher and archived stand count whether the airport is wanted, then
 * generate. generate writes the file under a per-target Generation lock and records the ICAO code
 * in a result set. Once every folder is done, the third-party results go to
 * archiveThirdPartyAirports and SCAN_AIRPORTS is cleared.
 */
#include "airports/scenery_scan.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <fmt/format.h>
#include <fstream>
#include <pugixml.hpp>

#include "airports/airport_db.h"
#include "core/task_pool.h"
#include "airports/scanned_airport_writer.h"
#include "airports/tblo_archive.h"
#include "core/file_utils.h"
#include "core/log.h"
#include "core/messages.h"
#include "core/parameter_file.h"
#include "core/parameters.h"
#include "core/run_state.h"
#include "core/status.h"
#include "core/time_format.h"
#include "core/user_error.h"
#include "core/version.h"
#include "core/window_port.h"
#include "liveries/reference_db.h"

namespace lks {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Control id of the scan-airports check box, unticked once a scan has run through.
constexpr uint16_t kScanAirportsCheckBox = 32802;
// How long collectOldest waits for one file task before the walk gives up with std::runtime_error.
constexpr auto kFutureWait = 10s;
// Progress messages are shown at most once per this period, unless forced at the end of a walk.
constexpr auto kProgressPeriod = 250ms;
// Publisher name that chooses both the archive folder read and the output folder written.
constexpr std::string_view kSimAddon = "simaddon";
constexpr std::string_view kStock = "stock";

// Comparable form of a path: normalised, forward slashes, lower case and without trailing slashes,
// except that a lone "/" is kept. For example "C:\Games\Scenery\" becomes "c:/games/scenery".
// Backslashes are replaced by hand because generic_string keeps them where they are not
// separators.
std::string lowerGeneric(const fs::path& p) {
    std::string text = p.lexically_normal().generic_string();
    std::replace(text.begin(), text.end(), '\\', '/');
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Only an extension of exactly ".bgl" matches, in any letter case, so ".BGL" and ".Bgl" count too.
bool isBglName(const fs::path& file) {
    const std::string ext = file.extension().string();
    return ext.size() == 4 && lowerGeneric(ext) == ".bgl";
}

// The first `limit` bytes of a file (all of it when shorter); the file's size in `size`.
bool readHead(std::ifstream& in, uint64_t limit, std::vector<uint8_t>& bytes, uint64_t& size, std::string& error) {
    // Seeking to the end gives the size, and the stream is then rewound, so every call reads from
    // the first byte. This lets scanFile call it again with a larger limit. An empty file succeeds
    // with no bytes.
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 0) {
        error = "cannot tell its size";
        return false;
    }
    size = static_cast<uint64_t>(end);
    bytes.resize(static_cast<std::size_t>(std::min(size, limit)));
    in.seekg(0);
    if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        error = "read failed";
        return false;
    }
    return true;
}

}  // namespace

// Both paths go through lowerGeneric, so "D:\Scenery\X" lies inside "d:/scenery". The character
// after the prefix must be a slash, so "d:/scenery2" is not inside "d:/scenery". When the folder
// is the root "/", its own slash already ends the prefix. An empty folder contains nothing.
bool isInsideFolder(const fs::path& path, const fs::path& folder) {
    const std::string p = lowerGeneric(path);
    const std::string f = lowerGeneric(folder);
    if (f.empty()) return false;
    return p == f || (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && (p[f.size()] == '/' || f == "/"));
}

// Parameters are taken in the order of params::afolder, and empty ones are skipped. A folder
// inside the stock scenery throws at once, so the returned list never holds a stock folder.
std::vector<AirportFolder> collectAirportFolders(const fs::path& stockScenery) {
    std::vector<AirportFolder> folders;
    for (auto& parameter : params::afolder) {
        const std::string value = parameter.value();
        if (value.empty()) continue;
        logLine("From parameter {}: {}", parameter.name(), value);
        if (isInsideFolder(value, stockScenery)) {
            throw UserErrorException(
                99, fmt::format("parameter {} points to stock airports instead of add-on airports!", parameter.name()));
        }
        folders.push_back({parameter.name(), fs::path(value)});
    }
    // Thrown only after every parameter has been looked at and none had a value.
    if (folders.empty()) {
        throw UserErrorException(
            48, fmt::format("Exit {} first!   Then set one or more afolder parameters to your add-on airports, see "
                            "Manual 6.2",
                            kProgramName));
    }
    return folders;
}

// Reserving up front keeps most scans from reallocating while tasks append under the lock.
ScanLog::ScanLog() { lines_.reserve(2048); }

void ScanLog::line(std::string text) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(text));
}

// Returns a copy taken under the lock, so a caller can read it while tasks still append.
std::vector<std::string> ScanLog::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

// Builds the text from one snapshot, one entry per line with each line ending in a newline, and
// writes it in one atomic step.
bool ScanLog::writeTo(const fs::path& file) const {
    std::string text;
    for (const auto& l : lines()) {
        text += l;
        text += '\n';
    }
    return writeFileAtomically(file, text);
}

// The archive folder is my_simaddon for source "simaddon" and my_thirdparty2024 for any other
// source. A missing file, a parse failure or a file without num_parkpos gives nullopt; a
// num_parkpos value that is not an integer gives 0. Parameters are looked for under a "root"
// element when there is one, else at the document's top.
std::optional<int> archivedStandCountOnDisk(const fs::path& airportsFolder, std::string_view icao,
                                            std::string_view source) {
    const fs::path file = airportsFolder / (source == kSimAddon ? "my_simaddon" : "my_thirdparty2024") /
                          (std::string(icao) + ".xml");
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str())) return std::nullopt;
    pugi::xml_node root = doc.child("root") ? doc.child("root") : doc;
    for (pugi::xml_node p : root.child("parameters").children("parameter"))
        if (std::string_view(p.attribute("name").as_string()) == "num_parkpos") return p.attribute("value").as_int(0);
    return std::nullopt;
}

// The returned functions hold a reference to `db`, so the database must outlive every scanner that
// uses this setup. archivedStandCount copies the airports folder as it is here, the default, so
// changing setup.airportsFolder later does not move where archives are read.
SceneryScanSetup scanSetupFrom(const ReferenceDatabase& db, const fs::path& stockScenery, unsigned workers) {
    SceneryScanSetup setup;
    setup.publisherOf = [&db](const fs::path& p) { return db.publisherOf(p); };
    setup.isSimAddonAirport = [&db](std::string_view icao) { return db.isSimAddonAirport(icao); };
    // True when an entry of this same publisher lists the ICAO code; a code listed only under
    // another publisher does not count.
    setup.isThirdPartyAirport = [&db](std::string_view publisher, std::string_view icao) {
        for (const auto& entry : db.thirdPartyAirports())
            if (entry.publisher == publisher &&
                std::find(entry.airports.begin(), entry.airports.end(), icao) != entry.airports.end())
                return true;
        return false;
    };
    setup.stockScenery = stockScenery;
    setup.archivedStandCount = [folder = setup.airportsFolder](std::string_view icao, std::string_view source) {
        return archivedStandCountOnDisk(folder, icao, source);
    };
    setup.workers = std::max(1u, workers);
    return setup;
}

// One target file: generations of it take turns, and the largest list of stands wins.
struct SceneryScanner::Generation {
    // Held for the whole of a generate call for this target, so two tasks never write the same
    // file at once.
    std::mutex mutex;
    // Stand count of the last file written for this target; meaningful only once `any` is set.
    std::size_t written = 0;
    bool any = false;
};

// Clamped again because a setup can be built by hand. With zero workers, the throttle in
// walkFolder would try to collect from an empty queue.
SceneryScanner::SceneryScanner(SceneryScanSetup setup, ScanLog& log) : setup_(std::move(setup)), log_(log) {
    setup_.workers = std::max(1u, setup_.workers);
}
SceneryScanner::~SceneryScanner() = default;

// Both getters return copies under resultsMutex_, so the progress line can read them while tasks
// insert.
std::set<std::string> SceneryScanner::simAddonAirports() const {
    std::lock_guard lock(resultsMutex_);
    return simAddon_;
}
std::set<std::string> SceneryScanner::thirdPartyAirports() const {
    std::lock_guard lock(resultsMutex_);
    return thirdParty_;
}

// Creates the entry on first use. The returned reference stays valid after the lock is released,
// because entries are never erased and each Generation lives behind its own pointer.
SceneryScanner::Generation& SceneryScanner::generationFor(const fs::path& target) {
    std::lock_guard lock(generationsMutex_);
    auto& slot = generations_[target];
    if (!slot) slot = std::make_unique<Generation>();
    return *slot;
}

// The pool and its queue of futures are local, so every task of this folder has finished before
// the call returns normally.
void SceneryScanner::walkFolder(const fs::path& folder, SceneryMode mode) {
    log_.line(fmt::format("Scanning for {} airports in {}", mode == SceneryMode::Addon ? "addon " : "stock ",
                          folder.string()));
    TaskPool<> pool(setup_.workers);
    std::deque<std::future<void>> pending;
    // Waits for the oldest task, and a task not done within kFutureWait ends the walk with an
    // exception. get() is still called, so an exception that escapes the task's own catch reaches
    // the caller.
    auto collectOldest = [&] {
        if (pending.front().wait_for(kFutureWait) != std::future_status::ready)
            throw std::runtime_error("Future wait timed out after 10 seconds");
        pending.front().get();
        pending.pop_front();
    };
    auto lastProgress = std::chrono::steady_clock::now();
    // The message counts airports from both result sets. It is skipped when less than
    // kProgressPeriod has passed since the last one, unless `force` is set.
    auto progress = [&](bool force) {
        const auto now = std::chrono::steady_clock::now();
        if (!force && now - lastProgress < kProgressPeriod) return;
        lastProgress = now;
        showMessage(fmt::format("Scanning for addon airports: {} scenery files found, {} read, {} airports",
                                filesFound_.load(), filesScanned_.load(),
                                simAddonAirports().size() + thirdPartyAirports().size()),
                    false);
    };

    // Own walk rather than recursive_directory_iterator: an unreadable folder
    // is logged and skipped without ending the walk, and links that lead back
    // up the tree are not followed twice.
    std::vector<fs::path> folders{folder};
    // Folders already visited, keyed by their weakly canonical path, or by the path as given when
    // that cannot be worked out. A link back to an ancestor then maps to the same entry and is
    // skipped.
    std::set<fs::path> seen;
    while (!folders.empty() && !stopped_) {
        const fs::path dir = folders.back();
        folders.pop_back();
        std::error_code ec;
        const fs::path canonical = fs::weakly_canonical(dir, ec);
        if (!seen.insert(ec ? dir : canonical).second) continue;
        // skip_permission_denied makes a folder that is denied give an empty listing instead of an
        // error.
        fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
        if (ec) {
            log_.line(fmt::format("{} cannot be read, skipped: {}", dir.string(), ec.message()));
            continue;
        }
        std::vector<fs::path> subfolders;
        for (fs::directory_iterator end; it != end; it.increment(ec)) {
            // A stop request ends this folder at once, and `stopped_` ends the outer loop too.
            // Tasks already queued are still collected below.
            if (stopRequested()) {
                stopped_ = true;
                break;
            }
            const fs::directory_entry& entry = *it;
            std::error_code typeEc;
            if (entry.is_directory(typeEc)) {
                // An add-on walk never enters the stock scenery, even when an afolder sits above
                // it.
                if (mode == SceneryMode::Addon && isInsideFolder(entry.path(), setup_.stockScenery)) continue;
                subfolders.push_back(entry.path());
                continue;
            }
            if (!entry.is_regular_file(typeEc) || !isBglName(entry.path())) continue;
            const std::string text = entry.path().string();
            // The match is on the whole path and is case-sensitive, so a folder named "statics"
            // anywhere above the file excludes it too.
            if (text.find("statics") != std::string::npos || text.find("_heliports") != std::string::npos) continue;
            filesFound_.fetch_add(1);
            while (pending.size() >= setup_.workers) collectOldest();
            pending.push_back(pool.submit([this, file = entry.path(), mode] {
                try {
                    scanFile(file, mode);
                } catch (const std::exception& e) {
                    // A file's exception is logged, and the walk goes on with the next file.
                    log_.line(fmt::format("scanBglFile exception: {}, file: {}", e.what(), file.string()));
                }
            }));
            progress(false);
        }
        if (ec) log_.line(fmt::format("{} could not be read to the end, skipped: {}", dir.string(), ec.message()));
        // Depth first, in name order, so the log reads like the folder tree.
        std::sort(subfolders.rbegin(), subfolders.rend());
        for (auto& s : subfolders) folders.push_back(std::move(s));
    }
    while (!pending.empty()) collectOldest();
    progress(true);
}

// Reads only enough to classify the file, and reads the whole file only when it holds airports. A
// file that cannot be opened or read is logged and not counted in filesScanned.
void SceneryScanner::scanFile(const fs::path& file, SceneryMode mode) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes;
    uint64_t size = 0;
    std::string error = "cannot open";
    // The header and section table first: most scenery files (terrain,
    // objects, often hundreds of megabytes) hold no airport and are not read.
    bool ok = in && readHead(in, 24, bytes, size, error);
    // A file shorter than 24 bytes skips the second read and goes to checkBglHead with what it
    // has.
    if (ok && bytes.size() == 24) {
        // Bytes 20 to 23 are read as a little-endian count. The top byte is widened first, so
        // shifting it by 24 cannot overflow an int. With 3 sections the next read takes 56 + 20 *
        // 3 = 116 bytes.
        const uint64_t sections = bytes[20] | bytes[21] << 8 | bytes[22] << 16 | uint64_t{bytes[23]} << 24;
        ok = readHead(in, 56 + 20 * sections, bytes, size, error);
    }
    if (!ok) {
        log_.line(fmt::format("{} could not be read ({}), skipped", file.string(), error));
        return;
    }
    filesScanned_.fetch_add(1);
    const BglHead head = checkBglHead(bytes, size);
    // Only a damaged header is worth a line.
    if (head == BglHead::Damaged)
        log_.line(fmt::format("{} is not a valid BGL file ({} bytes), skipped", file.string(), size));
    // Files without airports and damaged ones end here; only Airports goes on to read the whole
    // file.
    if (head != BglHead::Airports) return;
    // Passing `size` as the limit reads the whole file from its start.
    if (!readHead(in, size, bytes, size, error)) {
        log_.line(fmt::format("{} could not be read ({}), skipped", file.string(), error));
        return;
    }
    for (const BglAirport& a : readBglAirports(bytes, file.string(), log_)) airport(a, file, mode);
}

// Decides whether a found airport is written. Stock airports always have source "stock" and no
// archive. An add-on airport takes the publisher of its file, and only a linked airport is looked
// up in the archive.
void SceneryScanner::airport(const BglAirport& a, const fs::path& file, SceneryMode mode) {
    std::string source;
    std::optional<int> archived;
    if (mode == SceneryMode::Stock) {
        source = kStock;
    } else {
        source = setup_.publisherOf ? setup_.publisherOf(file) : std::string();
        bool linked = false;
        if (source == kSimAddon) {
            linked = setup_.isSimAddonAirport && setup_.isSimAddonAirport(a.icao);
            if (linked) log_.line(fmt::format("{} airport {} linked to {}", source, a.icao, "sim add-on airports"));
            else log_.line(fmt::format("{} does not exist as simaddon", a.icao));
        } else {
            linked = setup_.isThirdPartyAirport && setup_.isThirdPartyAirport(source, a.icao);
            if (linked) log_.line(fmt::format("thirdparty airport {} linked to {}", a.icao, source));
            else log_.line(fmt::format("thirdparty {} {} does not exist", source, a.icao));
        }
        if (linked && setup_.archivedStandCount) archived = setup_.archivedStandCount(a.icao, source);
    }
    const auto found = static_cast<int>(a.stands.size());
    // Logged only for sources other than simaddon whose archive has fewer stands than the scenery.
    if (archived && *archived < found && source != kSimAddon)
        log_.line(fmt::format("{}{} has {} parkpos while archived one has {}", "   ", a.icao, found, *archived));
    // An archived file with at least as many stands wins: 40 found against 40 archived is skipped,
    // while 41 is generated. An airport without an archived file always goes on.
    if (archived && found <= *archived) return;
    // An airport record without parking (elevation or exclusion files) would
    // only replace a useful file of the same airport with an empty one.
    if (found == 0) {
        log_.line(fmt::format("{} in {} has no parking positions, not generated", a.icao, file.string()));
        return;
    }
    generate(a, source, file);
}

// Output goes to my_ORBX for source "simaddon" and to my_thirdparty for every other source,
// "stock" and "unknown" included. Records of the same ICAO from different files share one
// Generation, and the one with more stands wins: with 30 already written, another 30 is kept out
// and 31 replaces it.
void SceneryScanner::generate(const BglAirport& a, const std::string& source, const fs::path& file) {
    const bool simAddon = source == kSimAddon;
    const fs::path folder = setup_.airportsFolder / (simAddon ? "my_ORBX" : "my_thirdparty");
    const fs::path target = folder / (a.icao + ".xml");
    Generation& g = generationFor(target);
    std::lock_guard lock(g.mutex);
    // The generation lock is held across this check and the write, so the comparison always sees
    // the last finished write.
    if (g.any && g.written >= a.stands.size()) {
        log_.line(fmt::format("{} from {} has {} position{}, the generated file keeps its {}", a.icao,
                              file.string(), a.stands.size(), plural(static_cast<long long>(a.stands.size())),
                              g.written));
        return;
    }
    ScannedAirportFile out;
    // An empty publisher is written as "unknown".
    out.publisher = source.empty() ? "unknown" : source;
    out.icao = a.icao;
    out.altitudeFt = a.altitudeFt;
    out.bglPath = file.string();
    out.stands = a.stands;
    // The sort decides the stand ids, which the writer gives by position.
    sortScannedStands(out.stands);
    std::error_code ec;
    // A failure here is left to the write below, which then reports it.
    fs::create_directories(folder, ec);
    // On failure the generation keeps its previous count, so a later record of the same airport
    // may still write.
    if (!writeScannedAirportFile(target, out)) {
        log_.line(fmt::format("===> {}Generating {} did not succeed", "", target.string()));
        return;
    }
    g.any = true;
    g.written = out.stands.size();
    const auto n = static_cast<long long>(out.stands.size());
    log_.line(fmt::format("Generated {}: {} position{}{}", a.icao, n, plural(n),
                          a.helipads > 0 ? fmt::format(", of which {} helipad{}", a.helipads, plural(a.helipads))
                                         : std::string()));
    // Taken while the generation lock is still held; an ICAO code is recorded only after a
    // successful write.
    std::lock_guard results(resultsMutex_);
    (simAddon ? simAddon_ : thirdParty_).insert(a.icao);
}

// Uses the program's airport database for the known-airport check.
void gf_scanSceneryAirports(const ReferenceDatabase& db, const fs::path& stockScenery, unsigned workers) {
    runSceneryScan(scanSetupFrom(db, stockScenery, workers), [](std::string_view icao) { return isKnownAirport(icao); });
}

// The folder list is checked first, so a bad afolder parameter throws before any earlier output is
// removed.
void runSceneryScan(SceneryScanSetup setup, const std::function<bool(std::string_view)>& isKnownAirport) {
    logLine("\n++++++++++++++++++++++++ airports scan {} starts +++++++++++++++++++++++++++++", "manual ");
    showMessage("Scanning for addon airports ...", false);
    const std::vector<AirportFolder> folders = collectAirportFolders(setup.stockScenery);
    logLine("The scan will search {} folder{}", folders.size(), plural(static_cast<long long>(folders.size())));

    const fs::path scanLogFile = fs::path("output") / "info" / "AirportsScanLog.txt";
    try {
        // Removing a missing file is not an error. A failed removal throws, and the scan goes on
        // after logging it.
        fs::remove(scanLogFile);
    } catch (const std::exception& e) {
        logLine("problems with removing previous files (maybe still open?): {}", e.what());
    }
    // Both output folders are emptied, so files from earlier scans do not survive.
    gf_removeFilesFromDirectory(setup.airportsFolder / "my_ORBX");
    gf_removeFilesFromDirectory(setup.airportsFolder / "my_thirdparty");

    ScanLog scanLog;
    // Copied before `setup` is moved into the scanner, for the archive step after the scan.
    const fs::path airportsFolder = setup.airportsFolder;
    SceneryScanner scanner(std::move(setup), scanLog);
    for (const auto& folder : folders) {
        std::error_code ec;
        // Folders that are missing or are not folders are logged and skipped instead of thrown.
        if (!fs::exists(folder.path, ec)) {
            scanLog.line(fmt::format("{} does not exist, skipped!", folder.path.string()));
            continue;
        }
        if (!fs::is_directory(folder.path, ec)) {
            scanLog.line(fmt::format("{} is not a folder name, skipped!", folder.path.string()));
            continue;
        }
        scanner.walkFolder(folder.path, SceneryMode::Addon);
        // A stop ends the whole scan, not only the current folder.
        if (scanner.stopped()) break;
    }
    std::error_code ec;
    // The scan log is written even after a stop.
    fs::create_directories(scanLogFile.parent_path(), ec);
    if (scanLog.writeTo(scanLogFile)) logLine("{} written", scanLogFile.string());
    else logErrorLine("{} could not be written", scanLogFile.string());
    // After a stop nothing else is done: the status, the third-party archive and SCAN_AIRPORTS
    // stay as they were.
    if (scanner.stopped()) {
        logLine("Airports scan stopped, the session is ending");
        return;
    }

    // Copies taken once every task is done, so the counts shown match the archive step.
    const auto simAddon = scanner.simAddonAirports();
    const auto thirdParty = scanner.thirdPartyAirports();
    status().update([&](StatusFields& s) {
        s.simAddonAirports = static_cast<int32_t>(simAddon.size());
        s.thirdPartyAirports = static_cast<int32_t>(thirdParty.size());
    });
    invalidateArea(kStatusArea);
    logLine("{:5} simaddon airport{} and {:5} third party airport{} generated", simAddon.size(),
            plural(static_cast<long long>(simAddon.size())), thirdParty.size(),
            plural(static_cast<long long>(thirdParty.size())));

    TbloPaths tblo;
    tblo.thirdParty = airportsFolder / "my_thirdparty";
    // Returns the number of airport files left to learn; zero means nothing was archived.
    const int toLearn = archiveThirdPartyAirports({thirdParty.begin(), thirdParty.end()}, isKnownAirport, tblo);
    if (simAddon.empty() && thirdParty.empty()) showMessage("Warning: Scan has not found any add-on airports", true);
    // Clearing the parameter, and unticking the box when a window exists, marks the scan as run
    // through.
    setAndSave(params::SCAN_AIRPORTS, false);
    if (WindowPort* port = windowPort()) port->setCheck(kScanAirportsCheckBox, false);
    invalidateArea(kOptionsArea);
    // With nothing to learn, the archive folder is removed, and any error from that is ignored.
    if (toLearn == 0) fs::remove_all(tblo.tblo, ec);
    logLine("-------------------------- airports scan ends    ----------------------------\n");
}

}  // namespace lks
