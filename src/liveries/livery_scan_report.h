#pragma once
// The seven problem lists of a livery scan and the report files made of them.
// Scan tasks add lines from several threads; each list has its own lock.
#include <array>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace lks {

// In the order of the summary: the first five are errors, the last two information.
enum class ScanList : int {
    InvalidAirlines = 0,
    InvalidModels,
    ModelFixes,
    InvalidCfgFiles,
    IncompleteSections,
    EmptyCfgFiles,
    Conversions,
};
inline constexpr int kScanListCount = 7;

struct ScanListSpec {
    ScanList list;
    const char* fileName;
    bool sorted;
    const char* summary;  // "{:5} ... {}, see {}" (count, plural, path); some take no plural
    bool pluralInSummary;
};
const std::array<ScanListSpec, kScanListCount>& scanListSpecs();

class ScanReports {
public:
    void add(ScanList list, std::string line);
    std::size_t count(ScanList list) const;
    // Sorted for the lists whose file is sorted.
    std::vector<std::string> lines(ScanList list) const;
    void clear();

private:
    struct Guarded {
        mutable std::mutex mutex;
        std::vector<std::string> lines;
    };
    std::array<Guarded, kScanListCount> lists_;
};

// Files staged next to their targets and swapped in only when the whole scan
// succeeded, so a failed scan leaves the previous results in place.
class StagedOutputs {
public:
    // Writes `content` to target + ".new". False (logged) on failure.
    bool stage(const std::filesystem::path& target, const std::string& content);
    // Removes every managed target, then renames the staged files over them.
    // Targets without a staged file are only removed. False on any failure.
    bool commit(const std::vector<std::filesystem::path>& managedTargets);
    // Deletes the staged files (a failed scan).
    void discard();

private:
    std::vector<std::filesystem::path> staged_;
};

// Stages the report files of the non-empty lists in `infoFolder` and logs
// the summary. Returns the paths of all seven report files (the managed set).
std::vector<std::filesystem::path> stageScanReports(const ScanReports& reports,
                                                    const std::filesystem::path& infoFolder,
                                                    StagedOutputs& outputs);

}  // namespace lks
