#include "liveries/livery_scan_report.h"

#include <algorithm>
#include <fmt/format.h>
#include <fstream>
#include <system_error>

#include "core/log.h"
#include "core/time_format.h"

namespace lks {

namespace fs = std::filesystem;

const std::array<ScanListInfo, kScanListCount>& scanListInfos() {
    // One entry per ScanList, in enum order. lines() and stageScanReports index this table by the
    // enum value, so a new list needs an entry at the matching position. The two entries whose
    // last field is true fill a plural word into the second placeholder.
    static const std::array<ScanListInfo, kScanListCount> infos{{
        {ScanList::InvalidAirlines, "InvalidAirlineCodes.txt", true, "{:5} invalid airline code{}, see {}", true},
        {ScanList::InvalidModels, "InvalidAircraftCodes.txt", true, "{:5} invalid model code{}, see {}", true},
        {ScanList::ModelFixes, "Fixes.txt", false, "{:5} fixes, see {}", false},
        {ScanList::InvalidCfgFiles, "InvalidAircraftCfgFiles.txt", true, "{:5} invalid aircraft.cfg files, see {}",
         false},
        {ScanList::IncompleteSections, "IncompleFltsimSections.txt", true,
         "{:5} incomplete [fltsim.x] sections, see {}", false},
        {ScanList::EmptyCfgFiles, "AircraftCfgWithNoFltsimSection.txt", true, "{:5} empty aircraft.cfg files, see {}",
         false},
        {ScanList::Conversions, "AirlineModelConversions.txt", false,
         "{:5} liveries updated with real live data from dbase, see {}", false},
    }};
    return infos;
}

void ScanReports::add(ScanList list, std::string line) {
    // at() throws std::out_of_range for a value outside the seven lists instead of reading past
    // the array.
    auto& g = lists_.at(static_cast<size_t>(list));
    std::lock_guard lock(g.mutex);
    g.lines.push_back(std::move(line));
}

std::size_t ScanReports::count(ScanList list) const {
    auto& g = lists_.at(static_cast<size_t>(list));
    std::lock_guard lock(g.mutex);
    return g.lines.size();
}

std::vector<std::string> ScanReports::lines(ScanList list) const {
    auto& g = lists_.at(static_cast<size_t>(list));
    // The copy is taken under the lock and sorted after it, so threads that add lines wait only
    // for the copy. The stored lines keep their arrival order.
    std::vector<std::string> copy;
    {
        std::lock_guard lock(g.mutex);
        copy = g.lines;
    }
    if (scanListInfos()[static_cast<size_t>(list)].sorted) std::sort(copy.begin(), copy.end());
    return copy;
}

void ScanReports::clear() {
    for (auto& g : lists_) {
        std::lock_guard lock(g.mutex);
        g.lines.clear();
    }
}

namespace {
fs::path stagedName(const fs::path& target) {
    fs::path p = target;
    p += ".new";
    return p;
}
}  // namespace

bool StagedOutputs::stage(const fs::path& target, const std::string& content) {
    fs::path tmp = stagedName(target);
    std::error_code ec;
    // Errors are ignored here, since a missing folder shows up as a failed open below. A bare file
    // name has no parent, so the current directory is used.
    fs::create_directories(target.parent_path().empty() ? fs::path(".") : target.parent_path(), ec);
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (out) out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    // Checked after close so that a failed flush also counts. A half-written .new file is removed
    // and the target is not recorded as staged.
    if (!out) {
        logErrorLine("Failed to write file {}", tmp.string());
        fs::remove(tmp, ec);
        return false;
    }
    staged_.push_back(target);
    return true;
}

bool StagedOutputs::commit(const std::vector<fs::path>& managedTargets) {
    bool ok = true;
    for (const auto& target : managedTargets) {
        std::error_code ec;
        // Every managed target is removed first, including those with nothing staged, so a report
        // whose list is now empty does not linger from an earlier scan.
        fs::remove(target, ec);
        if (ec) {
            logErrorLine("problems with removing previous files: {}", ec.message());
            ok = false;
        }
    }
    for (const auto& target : staged_) {
        std::error_code ec;
        // A failed rename leaves the .new file in place. staged_ is cleared regardless, so a later
        // discard no longer removes that file.
        fs::rename(stagedName(target), target, ec);
        if (ec) {
            logErrorLine("Failed to write file {}: {}", target.string(), ec.message());
            ok = false;
        }
    }
    staged_.clear();
    return ok;
}

void StagedOutputs::discard() {
    for (const auto& target : staged_) {
        std::error_code ec;
        fs::remove(stagedName(target), ec);
    }
    staged_.clear();
}

std::vector<fs::path> stageScanReports(const ScanReports& reports, const fs::path& infoFolder,
                                       StagedOutputs& outputs) {
    std::vector<fs::path> managed;
    bool anyError = false;
    // Only the first five lists decide the heading, so model fixes count as errors here.
    for (int i = 0; i < 5; ++i) anyError |= reports.count(static_cast<ScanList>(i)) > 0;
    logLine(anyError ? "\nErrors:" : "\nNo errors");
    for (const auto& info : scanListInfos()) {
        fs::path path = infoFolder / info.fileName;
        managed.push_back(path);
        // The Information heading comes just before the first information list, and only when one
        // of the two information lists has lines.
        if (info.list == ScanList::EmptyCfgFiles &&
            (reports.count(ScanList::EmptyCfgFiles) > 0 || reports.count(ScanList::Conversions) > 0)) {
            logLine("\nInformation:");
        }
        std::vector<std::string> lines = reports.lines(info.list);
        // An empty list stages and logs nothing, but its path stays in the managed set, so commit
        // removes the old file.
        if (lines.empty()) continue;
        std::string content;
        for (const auto& line : lines) {
            content += line;
            content += '\n';
        }
        outputs.stage(path, content);
        // The count is right-aligned in five columns, so three lines log as "    3 invalid airline
        // code", followed by the plural text and the path.
        if (info.pluralInSummary) {
            logLine(fmt::format(fmt::runtime(info.summary), lines.size(), plural(static_cast<long long>(lines.size())),
                                path.string()));
        } else {
            logLine(fmt::format(fmt::runtime(info.summary), lines.size(), path.string()));
        }
    }
    return managed;
}

}  // namespace lks
