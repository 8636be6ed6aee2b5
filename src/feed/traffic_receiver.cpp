/*
 * Feeds traffic lines from the UDP receiver through the parser into the report queue. The setters
 * store the user position and the current airport in atomics. Before each parse, refreshContext
 * copies them, the range and airborne-only settings and the current tick into one LineContext, so
 * each line is judged against a single snapshot. CallsignCollector gathers callsigns through the
 * context callback under its own mutex, up to a cap, and take hands the whole set over. Faulty
 * lines go to the bad-input log, short lines are logged at most once a minute, and the connection
 * callbacks update the status window.
 */
#include "feed/traffic_receiver.h"

#include <exception>

#include "core/bad_input_log.h"
#include "core/feed_clock.h"
#include "core/log.h"
#include "core/parameters.h"
#include "core/status.h"
#include "core/tick.h"
#include "core/window_port.h"

// The model code table of the reference database; until that library is part
// of the build the session supplies the interner through setModelInterner.
#if __has_include("liveries/code_table.h")
#include "liveries/code_table.h"
// Makes the constructor install the table's interner. Without it, typeIdx stays 0 until
// setModelInterner supplies one.
#define LKS_FEED_HAS_CODE_TABLE 1
#endif

namespace lks {

void CallsignCollector::add(std::string_view callsign) {
    std::lock_guard lock(mutex_);
    // Once kMaxCallsigns are held, new callsigns are ignored until take or clear; repeats never
    // grow the set.
    if (seen_.size() < kMaxCallsigns) seen_.emplace(callsign);
}

std::unordered_set<std::string> CallsignCollector::take() {
    std::unordered_set<std::string> out;
    std::lock_guard lock(mutex_);
    // The swap under the lock hands the whole set to the caller and leaves the collector empty.
    out.swap(seen_);
    return out;
}

void CallsignCollector::clear() {
    std::lock_guard lock(mutex_);
    seen_.clear();
}

std::size_t CallsignCollector::size() const {
    std::lock_guard lock(mutex_);
    return seen_.size();
}

TrafficReceiver::TrafficReceiver(ReportQueue& queue, uint16_t port) : UdpReceiver("Traffic Reader", port), queue_(queue) {
    fields_.reserve(64);
    // Captures this, so the receiver must outlive any use of context_.
    context_.collectCallsign = [this](std::string_view callsign) { callsigns_.add(callsign); };
#ifdef LKS_FEED_HAS_CODE_TABLE
    context_.internModel = [](std::string_view type) -> ModelIndex { return internModel(type); };
#endif
}

void TrafficReceiver::setReferencePosition(double latitude, double longitude) {
    referenceLatitude_.store(latitude);
    referenceLongitude_.store(longitude);
}

void TrafficReceiver::setCurrentAirport(double latitude, double longitude, std::optional<double> elevationFeet) {
    airportLatitude_.store(latitude);
    airportLongitude_.store(longitude);
    // Without an elevation the flag is false, and the parser then uses its -1000 ft default in the
    // altitude rule.
    hasAirportElevation_.store(elevationFeet.has_value());
    airportElevation_.store(elevationFeet.value_or(0.0));
    hasAirport_.store(true);
}

// The stored coordinates stay; clearing the flags alone makes the parser ignore them.
void TrafficReceiver::clearCurrentAirport() {
    hasAirport_.store(false);
    hasAirportElevation_.store(false);
}

void TrafficReceiver::setModelInterner(std::function<ModelIndex(std::string_view)> intern) {
    context_.internModel = std::move(intern);
}

void TrafficReceiver::refreshContext() {
    auto& c = context_;
    c.referenceLatitude = referenceLatitude_.load(std::memory_order_relaxed);
    c.referenceLongitude = referenceLongitude_.load(std::memory_order_relaxed);
    // Example: with AUTO_RANGE on, the last stored auto range is used; with it off, the integer
    // RANGE setting is used.
    c.rangeNm = params::AUTO_RANGE.value() ? autoRangeNm_.load(std::memory_order_relaxed)
                                           : static_cast<double>(params::RANGE.value());
    c.hasAirport = hasAirport_.load(std::memory_order_relaxed);
    c.airportLatitude = airportLatitude_.load(std::memory_order_relaxed);
    c.airportLongitude = airportLongitude_.load(std::memory_order_relaxed);
    c.hasAirportElevation = hasAirportElevation_.load(std::memory_order_relaxed);
    c.airportElevation = airportElevation_.load(std::memory_order_relaxed);
    c.airborneOnly = params::AIRBORNE_ONLY.value();
    // The tick taken here is the base of every report's dueTick.
    c.tick = currentTick();
}

void TrafficReceiver::noteShortLine(std::size_t fieldCount) {
    // Every short line is counted, even when its log line is suppressed.
    const uint64_t total = shortLines_.fetch_add(1) + 1;
    // One line a minute at most: a sender stuck on a wrong format must not flood the log.
    const auto now = std::chrono::steady_clock::now();
    // The first short line always logs. Example: short lines at 0 s, 20 s and 70 s log at 0 s and
    // at 70 s, the second reporting 3 so far.
    if (shortLinesLogged_ != 0 && now - lastShortLog_ < std::chrono::minutes(1)) return;
    logLineUnlessStopping("traffic line with {} fields dropped ({} needed); {} such line{} so far", fieldCount,
                          field::kMinimumFields, total, total == 1 ? "" : "s");
    lastShortLog_ = now;
    shortLinesLogged_ = total;
}

void TrafficReceiver::handleLine(std::string_view line) {
    // Any line containing " VEH" is dropped before splitting, without a log line.
    if (line.find(" VEH") != std::string_view::npos) return;  // ground vehicles
    splitFields(line, fields_);
    if (fields_.size() < field::kMinimumFields) {
        noteShortLine(fields_.size());
        return;
    }
    // Refreshed only for lines that reach the parser.
    refreshContext();
    try {
        // Silent drops and reports refused by a closed feed need no log; only thrown parse errors
        // reach the bad-input log.
        auto report = parseTrafficLine(fields_, line, context_, feedTime());
        if (report) queue_.append(std::move(*report));
    } catch (const std::exception& e) {
        logBadInput("exception in processLineSub",
                    fmt::format("exception in processLineSub: {}", printableSample(e.what())));
    }
}

void TrafficReceiver::onConnected() {
    // A traffic connection also marks the QNH reader Running.
    status().update([](StatusFields& f) {
        f.trafficReceiver = ReceiverState::Running;
        f.qnhReceiver = ReceiverState::Running;
    });
    invalidateArea(kStatusArea);
}

void TrafficReceiver::onFailed() {
    status().update([](StatusFields& f) { f.trafficReceiver = ReceiverState::Stopped; });
    invalidateArea(kStatusArea);
}

void TrafficReceiver::onStopped() {
    status().update([](StatusFields& f) { f.trafficReceiver = ReceiverState::Stopped; });
    invalidateArea(kStatusArea);
    logLine("Traffic Reader has stopped");
}

}  // namespace lks
