#pragma once
// Livery matching: the title of an installed livery for a live or a static
// parked aircraft, found by walking the step ladder of livery_matching.md
// from the aircraft's own registration down to any airline's livery of a
// similar model, as deep as MATCHING_DEPTH allows.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "liveries/livery_index.h"
#include "liveries/reference_db.h"

namespace lks {

// The fields of an aircraft record the matcher reads and writes. The live
// traffic and static parking copy them from and back to their own records.
struct MatchAircraft {
    AirlineIndex airline = 0;
    ModelIndex model = 0;
    std::string registration;
    AircraftCategory category = AircraftCategory::Light;
    bool cargo = false;
    std::string callsign;
    // Names the aircraft in the "={}=" log lines; built from the codes,
    // callsign and registration when empty.
    std::string label;
    // Out: the chosen title (a view into the process-wide index, valid for
    // the life of the process), empty when nothing matched.
    std::string_view livery;
    bool fsltl = false;
};

inline constexpr int kMatchSteps = 7;

// Process-wide bookkeeping: step counters, titles the simulator refused, the
// aircraft that found no livery. Shared by the live and the static matching.
class MatchBook {
public:
    void countStep(int step) { steps_.at(static_cast<size_t>(step)).fetch_add(1); }
    uint32_t stepCount(int step) const { return steps_.at(static_cast<size_t>(step)).load(); }

    bool isRefused(std::string_view title) const;
    // Adds a title the simulator would not create and its summary line;
    // returns how many titles are refused now.
    std::size_t addRefused(std::string title, std::string summaryLine);
    std::size_t refusedCount() const;

    void addNoMatch(const std::string& aimo);
    std::vector<std::string> noMatchLines() const;
    void requestNoMatchReset() { resetRequested_ = true; }
    // The half-minute housekeeping: clears the list when a reset was requested.
    bool applyNoMatchReset();

    // "live traffic livery matching summary" block.
    std::vector<std::string> summaryLines() const;
    // Tests only.
    void clear();

private:
    std::array<std::atomic<uint32_t>, kMatchSteps> steps_{};
    mutable std::mutex mutex_;
    std::unordered_set<std::string> refused_;
    std::vector<std::string> refusedLines_;
    std::map<std::string, uint32_t> noMatch_;
    std::atomic<bool> resetRequested_{false};
};

MatchBook& matchBook();

struct MatchSettings {
    int depth = 4;       // MATCHING_DEPTH, 1 to 4
    bool random = true;  // RANDOM
    static MatchSettings fromParameters();
};

class LiveryMatcher {
public:
    LiveryMatcher(const LiveryIndex& index, const ReferenceDatabase& db, MatchBook& book, MatchSettings settings)
        : index_(index), db_(db), book_(book), settings_(settings) {}

    // True when a title was chosen (written into ac.livery).
    bool matchLive(MatchAircraft& ac) const;
    // An aircraft that already carries a title keeps it.
    bool matchStatic(MatchAircraft& ac) const;

    // Choosing among candidates: never a special title; RANDOM picks at random.
    std::string_view choose(const LiveryIndex::Titles& candidates) const;

private:
    struct Ladder;
    bool walk(MatchAircraft& ac, bool live) const;

    const LiveryIndex& index_;
    const ReferenceDatabase& db_;
    MatchBook& book_;
    MatchSettings settings_;
};

// "{:3} {:4}": airline and type.
std::string aimoText(const ReferenceDatabase& db, AirlineIndex airline, ModelIndex model);

}  // namespace lks
