/*
 * Scans the configured livery folders for aircraft.cfg files in parallel, merges the results into
 * one sorted list and saves it as output/LiveriesScanned.xml together with the scan reports.
 * gf_scanLiveries collects the folders from the lfolder parameters and runs
 * LiveryScanner::walkFolder on each in turn. It then applies registration records, optionally
 * keeps only the best-priority folder per airline and model, and sorts. walkFolder walks one tree
 * on the calling thread and hands each aircraft.cfg to a task pool, throttled by a running count
 * shared with the tasks, and collects results in submission order. Outputs are staged and
 * committed together, and SCAN_LIVERIES is switched off only after a successful commit.
 */
#include "liveries/livery_scan.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fmt/format.h>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "core/log.h"
#include "core/task_pool.h"
#include "core/messages.h"
#include "core/parameter_file.h"
#include "core/parameters.h"
#include "core/run_state.h"
#include "core/time_format.h"
#include "core/user_error.h"
#include "core/version.h"
#include "core/window_port.h"
#include "liveries/aircraft_cfg.h"
#include "liveries/livery_cfg_scan.h"
#include "liveries/livery_list_xml.h"
#include "liveries/livery_title.h"
#include "liveries/regcodes.h"
#include "platform/shell.h"

namespace lks {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Control id of the check box that is cleared after a saved scan.
constexpr uint16_t kScanLiveriesCheckBox = 32798;
// Directories whose path text is longer than this are listed but not entered.
constexpr std::size_t kMaxDirectoryPathBytes = 249;
// A file task that is not ready within this time aborts the walk with a runtime_error.
constexpr auto kFutureWait = 10s;
constexpr auto kProgressPeriod = 250ms;
// Tasks launched but not yet collected, per running task: the pool runs at
// most `maxTasks` at once, a few more wait queued so that no worker idles
// while the walker is busy, and the walker does not switch threads per file.
constexpr unsigned kQueuedPerTask = 4;

using FileLiveries = std::vector<Livery>;

}  // namespace

class LiveryScanner::Impl {
public:
    // ctx refers to the titles, dontUse and shortRegs members, which are declared before it; it
    // takes this->dontUse because the parameter has already been moved from. maxTasks is raised to
    // at least 1, and the pool gets that many workers.
    Impl(const ReferenceDatabase& db, std::unordered_set<std::string> dontUse, unsigned maxTasks, ScanReports& reports)
        : db(db), dontUse(std::move(dontUse)), shortRegs(db.registrations()), maxTasks(std::max(1u, maxTasks)),
          ctx{db, reports, titles, this->dontUse, shortRegs}, pool(this->maxTasks) {}

    const ReferenceDatabase& db;
    std::unordered_set<std::string> dontUse;
    TitleClaims titles;
    ShortRegistrations shortRegs;
    unsigned maxTasks;
    CfgScanContext ctx;

    // The running-task count and its wake-up for the walker.
    std::mutex runningMutex;
    std::condition_variable taskEnded;
    // Tasks submitted and not yet finished; the walker waits while this equals maxTasks *
    // kQueuedPerTask.
    unsigned running = 0;

    TaskPool<FileLiveries> pool;  // last: its workers end before the state they use
};

LiveryScanner::LiveryScanner(const ReferenceDatabase& db, std::unordered_set<std::string> dontUseTitles,
                             unsigned maxTasks)
    : impl_(nullptr) {
    impl_ = new Impl(db, std::move(dontUseTitles), maxTasks, reports_);
}

LiveryScanner::~LiveryScanner() { delete impl_; }

std::vector<Livery> LiveryScanner::walkFolder(const fs::path& folder, uint16_t priority) {
    Impl& s = *impl_;
    std::vector<Livery> result;
    std::deque<std::future<FileLiveries>> pending;
    // Collecting the oldest future first keeps the results in the order the files were found.
    auto collectOldest = [&] {
        auto& f = pending.front();
        if (f.wait_for(kFutureWait) != std::future_status::ready) {
            throw std::runtime_error("Future wait timed out after 10 seconds");
        }
        FileLiveries liveries = f.get();
        pending.pop_front();
        std::move(liveries.begin(), liveries.end(), std::back_inserter(result));
    };
    auto lastProgress = std::chrono::steady_clock::now();
    // Progress goes to the message line at most every 250 ms unless forced; the forced call after
    // collection shows the final counts.
    auto showProgress = [&](bool force) {
        auto now = std::chrono::steady_clock::now();
        if (!force && now - lastProgress < kProgressPeriod) return;
        lastProgress = now;
        showMessage(fmt::format("Scanning liveries: {} aircraft.cfg files found, {} processed",
                                progress_.filesFound.load(), progress_.filesProcessed.load()),
                    false);
    };

    std::error_code ec;
    // Walk errors end the loop through ec instead of throwing; they are logged after the loop, and
    // the liveries found so far are still returned.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        // A stop ends the walk at once; the caller reads stopped_ through stopped(), and the
        // futures still pending are collected below.
        if (stopRequested()) {
            stopped_ = true;
            break;
        }
        const fs::directory_entry& entry = *it;
        std::error_code typeEc;
        if (entry.is_directory(typeEc)) {
            std::string text = entry.path().string();
            // A directory whose path contains "airport" in lower case, or whose path text is
            // longer than 249 bytes, is skipped together with everything below it.
            if (text.find("airport") != std::string::npos || text.size() > kMaxDirectoryPathBytes) {
                it.disable_recursion_pending();
            }
            continue;
        }
        if (!entry.is_regular_file(typeEc) || !isAircraftCfgName(entry.path())) continue;
        progress_.filesFound.fetch_add(1);
        {
            std::unique_lock lock(s.runningMutex);
            // Blocks the walker while the limit of tasks is outstanding; with maxTasks 8, for
            // example, the 33rd file waits until one of the 32 outstanding tasks finishes.
            s.taskEnded.wait(lock, [&] { return s.running < s.maxTasks * kQueuedPerTask; });
            ++s.running;
        }
        fs::path file = entry.path();
        bool mtl = isMtlPath(file.string());
        pending.push_back(s.pool.submit([this, &s, file, priority, mtl] {
            FileLiveries liveries;
            // A file that throws is logged and yields no liveries, so one bad aircraft.cfg does
            // not stop the scan; it still counts as processed.
            try {
                liveries = scanCfgFile(file, priority, mtl, s.ctx);
            } catch (const std::exception& e) {
                logErrorLine("scanCfgFile exception: {}, file: {}", e.what(), file.string());
            }
            progress_.filesProcessed.fetch_add(1);
            bool wake;
            {
                std::lock_guard lock(s.runningMutex);
                // Only the task that brings the count down from the limit wakes the walker,
                // because the count can never exceed the limit and the walker waits only when it
                // equals it.
                wake = s.running-- == s.maxTasks * kQueuedPerTask;
            }
            if (wake) s.taskEnded.notify_all();
            return liveries;
        }));
        while (pending.size() > s.maxTasks * kQueuedPerTask) collectOldest();
        showProgress(false);
    }
    if (ec) logErrorLine("Error walking {}: {}", folder.string(), ec.message());
    while (!pending.empty()) collectOldest();
    showProgress(true);
    return result;
}

// Each folder's priority is its position among the non-empty lfolder parameters, starting at 0:
// with lfolder 0 empty and lfolders 1 and 3 set, they get 0 and 1. A value that does not exist
// aborts with code 243, and having no folder at all aborts with code 48.
std::vector<LiveryFolder> collectLiveryFolders() {
    std::vector<LiveryFolder> folders;
    for (std::size_t i = 0; i < params::lfolder.size(); ++i) {
        std::string value = params::lfolder[i].value();
        if (value.empty()) continue;
        const std::string& name = params::lfolder[i].name();
        std::error_code ec;
        if (!fs::exists(value, ec)) {
            logErrorLine("{}: '{}' does not exist", name, value);
            throw UserErrorException(
                243, fmt::format("the path pointed to by parameter '{}' does not exist, see Log.txt!", name));
        }
        folders.push_back({name, fs::path(value), static_cast<uint16_t>(folders.size())});
    }
    if (folders.empty()) {
        // Show the user where to set them; only with a window to show it in.
        if (windowPort() != nullptr) {
            // The manual itself when it is there, else its folder.
            platform::shellOpen(fs::exists("docs/Manual.pdf") ? fs::path("docs/Manual.pdf") : fs::path("docs"));
            platform::shellOpen(parametersPath().parent_path());
        }
        throw UserErrorException(
            48, fmt::format("Exit {} first!   Then set one or more lfolder parameters to your liveries, see Manual 5.3",
                            kProgramName));
    }
    return folders;
}

unsigned defaultScanTasks() {
    unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when it cannot tell; 2 tasks are used then.
    return n == 0 ? 2 : n;
}

// Only liveries of airline PVT with a registration whose record has a compatible model get a new
// airline: the record's operator when its code has text, else the record's airline. Each change is
// reported under Conversions.
void applyRegistrationRecords(std::vector<Livery>& liveries, const ReferenceDatabase& db, ScanReports& reports) {
    const CodeTable& airlines = db.airlineTable();
    AirlineIndex pvt = airlines.find("PVT");
    for (auto& l : liveries) {
        if (l.registration.empty()) continue;
        const RegRecord* r = db.findRegistration(l.registration);
        // A record of another type is another aircraft (or an outdated record).
        if (!r || !compatibleModels(db, r->model, l.model)) continue;
        // The livery's own atc_parking_codes, atc_parking_types and atc_model
        // say what it shows; a record only names the airline of a livery that
        // has none of its own.
        if (pvt == 0 || l.airline != pvt) continue;
        AirlineIndex airline = !airlines.text(r->operatorCode).empty() ? r->operatorCode : r->airline;
        if (!airlines.text(airline).empty() && airline != l.airline) {
            reports.add(ScanList::Conversions, fmt::format("'{}' {} airl {} => {}", l.title, l.registration,
                                                           airlines.text(l.airline), airlines.text(airline)));
            l.airline = airline;
        }
    }
}

// Keeps, for each airline and model, only the liveries with the lowest priority number, that is
// from the earliest folder; if airline X's A320 appears in folders 0 and 2, the ones from folder 2
// are dropped.
void keepBestPriority(std::vector<Livery>& liveries) {
    std::map<std::pair<AirlineIndex, ModelIndex>, uint16_t> best;
    for (const auto& l : liveries) {
        auto [it, added] = best.try_emplace({l.airline, l.model}, l.priority);
        if (!added) it->second = std::min(it->second, l.priority);
    }
    // best holds an entry for every pair in the list, so operator[] never inserts here.
    std::erase_if(liveries, [&](const Livery& l) { return l.priority > best[{l.airline, l.model}]; });
}

void sortLiveries(std::vector<Livery>& liveries, const ReferenceDatabase& db) {
    const CodeTable& airlines = db.airlineTable();
    const CodeTable& models = db.modelTable();
    // A stable sort by airline code text, then by model code text, so equal pairs keep their scan
    // order; different indexes with the same text compare as equal.
    std::stable_sort(liveries.begin(), liveries.end(), [&](const Livery& a, const Livery& b) {
        if (a.airline != b.airline) {
            auto x = airlines.text(a.airline), y = airlines.text(b.airline);
            if (x != y) return x < y;
        }
        if (a.model == b.model) return false;
        return models.text(a.model) < models.text(b.model);
    });
}

ScanOutcome gf_scanLiveries(const ReferenceDatabase& db, const LiveryPaths& paths, unsigned maxTasks) {
    bool prioritize = params::LIG_PRIORITIZE.value();
    logLine("Scanning {}for liveries ...", prioritize ? "prioritized " : "");
    logLine("\n++++++++++++++++++++++++ liveries scan {} starts ++++++++++++++++++++++++++++++++", "manual");
    std::vector<LiveryFolder> folders = collectLiveryFolders();

    // One scanner serves all folders, so its title claims, reports and progress counters span the
    // whole scan.
    LiveryScanner scanner(db, loadDontUseTitles(paths), maxTasks);
    std::vector<Livery> liveries;
    for (const auto& folder : folders) {
        std::error_code ec;
        std::string name = folder.path.string();
        // A folder that has disappeared since collectLiveryFolders is skipped, not treated as an
        // error.
        if (!fs::exists(folder.path, ec)) {
            logLine("{} does not exist, skipped!", name);
            continue;
        }
        if (!fs::is_directory(folder.path, ec)) {
            logLine("{} is not a folder name, skipped!", name);
            continue;
        }
        std::vector<Livery> found = scanner.walkFolder(folder.path, folder.priority);
        // A stop ends the scan without saving anything, so the previous results stay in place.
        if (scanner.stopped()) {
            logLine("Liveries scan stopped, the session is ending");
            return ScanOutcome::Stopped;
        }
        logLine("found in {}", name);
        if (found.empty()) {
            logLine("No liveries {}", name);
        } else {
            logLine("{} liverie{} {}", found.size(), plural(static_cast<long long>(found.size())), name);
        }
        std::move(found.begin(), found.end(), std::back_inserter(liveries));
    }
    if (folders.size() > 1) logLine("{} in total", liveries.size());
    showMessage(fmt::format("{} aircraft.cfg files scanned, {} liveries found",
                            scanner.progress().filesProcessed.load(), liveries.size()),
                true);

    // Registration records come before the priority filter and the sort, because they can change a
    // livery's airline and with it its pair and its place in the list.
    applyRegistrationRecords(liveries, db, scanner.reports());
    if (prioritize) keepBestPriority(liveries);
    sortLiveries(liveries, db);

    // Everything is staged first; the previous results stay until the new ones are complete.
    StagedOutputs outputs;
    // Starts true so that an empty list can fail only through the exception below.
    bool staged = true;
    if (!liveries.empty()) {
        staged = outputs.stage(paths.liveriesXml(), liveriesXmlText(liveries, db.modelTable(), db.airlineTable()));
    }
    std::vector<fs::path> managed = stageScanReports(scanner.reports(), paths.info(), outputs);
    // With no liveries only the reports are committed, or discarded if that fails, and the scan
    // ends with code 53.
    if (liveries.empty()) {
        // The reports say why nothing was found: they are kept.
        if (!outputs.commit(managed)) outputs.discard();
        throw UserErrorException(53, "no liveries found");
    }
    managed.push_back(paths.liveriesXml());
    // A failed stage or commit discards everything and leaves SCAN_LIVERIES set, so the next start
    // scans again.
    if (!staged || !outputs.commit(managed)) {
        outputs.discard();
        logErrorLine("Saving {} failed; the liveries will be scanned again at the next start",
                     paths.liveriesXml().string());
        return ScanOutcome::SaveFailed;
    }
    logLine("{} liveries in {}", liveries.size(), paths.liveriesXml().string());

    // Only a saved scan switches the scan off, both in the parameters and in the options window.
    setAndSave(params::SCAN_LIVERIES, false);
    if (WindowPort* port = windowPort()) port->setCheck(kScanLiveriesCheckBox, false);
    invalidateArea(kOptionsArea);
    logLine("\n++++++++++++++++++++++++ liveries scan ends ++++++++++++++++++++++++++++++++\n");
    return ScanOutcome::Saved;
}

}  // namespace lks
