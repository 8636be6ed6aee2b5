/*
 * Holds the process-wide livery index and the match settings behind one mutex, and forwards the
 * session's calls to the scan, the index build, the matcher and the match book.
 * gf_processScannedLiveries builds the index once. gf_resetLiveryTables moves the index aside so
 * the next start-up builds a new one. Every match uses the index that is current at the time of
 * the call and a copy of the settings taken then.
 */
#include "liveries/livery_session.h"

#include <memory>
#include <mutex>
#include <vector>

#include "core/log.h"
#include "core/parameters.h"
#include "core/status.h"
#include "liveries/livery_scan.h"

namespace lks {

namespace {

struct IndexSlot {
    std::mutex mutex;
    std::unique_ptr<LiveryIndex> current;
    // Indexes replaced by a rescan: aircraft may still hold views of their titles.
    std::vector<std::unique_ptr<LiveryIndex>> retired;
    MatchSettings settings = {};
};

IndexSlot& slot() {
    static IndexSlot s;
    return s;
}

// The pointer is used after the lock is released. It stays valid because a replaced index is kept
// in retired rather than destroyed.
const LiveryIndex* currentIndex() {
    std::lock_guard lock(slot().mutex);
    return slot().current.get();
}

LiveryMatcher matcherFor(const LiveryIndex& index) {
    MatchSettings settings;
    {
        std::lock_guard lock(slot().mutex);
        settings = slot().settings;
    }
    // Each call builds a fresh matcher with settings copied under the lock, so a change made by
    // gf_prepareLiveryMatching applies from the next match on.
    return LiveryMatcher(index, referenceDb(), matchBook(), settings);
}

}  // namespace

void gf_scanLiveriesIfAsked(unsigned workers) {
    if (!params::SCAN_LIVERIES.value()) return;
    gf_scanLiveries(referenceDb(), LiveryPaths{}, workers);
}

void gf_processScannedLiveries() {
    if (currentIndex() != nullptr) {
        logLine("Processing scanned liveries skipped; already done in previous start-up");
        return;
    }
    // The index is built without holding the lock; only the swap-in is guarded.
    auto index = LiveryIndex::build(referenceDb(), LiveryPaths{});
    std::size_t count = index->liveries().size();
    {
        std::lock_guard lock(slot().mutex);
        slot().current = std::move(index);
    }
    // The count is narrowed to int32_t for the status field.
    status().update([&](StatusFields& f) { f.liveries = static_cast<int32_t>(count); });
    flushLog();
}

void gf_prepareLiveryMatching() {
    if (currentIndex() == nullptr) gf_processScannedLiveries();
    std::lock_guard lock(slot().mutex);
    slot().settings = MatchSettings::fromParameters();
}

void gf_resetLiveryTables() {
    std::lock_guard lock(slot().mutex);
    // Nothing is retired when no index exists. After a reset the matching functions return false
    // until the index is built again.
    if (slot().current) slot().retired.push_back(std::move(slot().current));
}

bool gf_matchLiveAircraft(MatchAircraft& ac) {
    const LiveryIndex* index = currentIndex();
    if (index == nullptr) return false;
    return matcherFor(*index).matchLive(ac);
}

bool gf_matchStaticAircraft(MatchAircraft& ac) {
    const LiveryIndex* index = currentIndex();
    if (index == nullptr) return false;
    return matcherFor(*index).matchStatic(ac);
}

std::size_t gf_addRefusedLivery(std::string title, std::string summaryLine) {
    return matchBook().addRefused(std::move(title), std::move(summaryLine));
}

void gf_logLiveryMatchingSummary() {
    for (const auto& line : matchBook().summaryLines()) logLine(line);
    flushLog();
}

void gf_logNoLiveryMatchList() {
    for (const auto& line : matchBook().noMatchLines()) logLine(line);
}

void gf_requestNoMatchListReset() { matchBook().requestNoMatchReset(); }

void gf_resetNoMatchListIfRequested() { matchBook().applyNoMatchReset(); }

}  // namespace lks
