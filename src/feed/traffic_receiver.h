#pragma once
// "Traffic Reader": traffic lines from UDP 49005 parsed, filtered and queued.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "feed/report_queue.h"
#include "feed/traffic_line.h"
#include "feed/udp_receiver.h"

namespace lks {

inline constexpr uint16_t kTrafficPort = 49005;

// Callsigns heard round the user, gathered for static parking while it asks.
class CallsignCollector {
public:
    // Far more than any airport's traffic; a runaway feed cannot grow it without bound.
    static constexpr std::size_t kMaxCallsigns = 20000;

    void setCollecting(bool on) { collecting_.store(on); }
    bool collecting() const { return collecting_.load(); }
    void add(std::string_view callsign);
    // Hands the collected set over and leaves an empty one behind.
    std::unordered_set<std::string> take();
    void clear();
    std::size_t size() const;

private:
    std::atomic<bool> collecting_{false};
    mutable std::mutex mutex_;
    std::unordered_set<std::string> seen_;
};

class TrafficReceiver final : public UdpReceiver {
public:
    explicit TrafficReceiver(ReportQueue& queue, uint16_t port = kTrafficPort);

    // The user aircraft, refreshed by the run loop every fifth cycle.
    void setReferencePosition(double latitude, double longitude);
    // The current (park) airport: its reference position and, when known, its elevation.
    void setCurrentAirport(double latitude, double longitude, std::optional<double> elevationFeet);
    void clearCurrentAirport();
    // The range live traffic chose while automatic range is on (nautical miles).
    void setAutoRange(double nm) { autoRangeNm_.store(nm); }
    // Interns a type designator into the model code table; without one every type gets index 0.
    void setModelInterner(std::function<ModelIndex(std::string_view)> intern);

    CallsignCollector& seenCallsigns() { return callsigns_; }

    // Line handling for one datagram. Public for tests and the benchmark.
    void handleLine(std::string_view line);

    // Lines dropped for having too few fields (since the start).
    uint64_t shortLineCount() const { return shortLines_.load(); }

protected:
    void onDatagram(std::string_view datagram) override { handleLine(datagram); }
    void onStopped() override;
    void onFailed() override;
    void onConnected() override;

private:
    void refreshContext();
    void noteShortLine(std::size_t fieldCount);

    ReportQueue& queue_;
    std::vector<std::string_view> fields_;
    LineContext context_;
    CallsignCollector callsigns_;
    std::atomic<double> referenceLatitude_{0.0};
    std::atomic<double> referenceLongitude_{0.0};
    std::atomic<bool> hasAirport_{false};
    std::atomic<double> airportLatitude_{0.0};
    std::atomic<double> airportLongitude_{0.0};
    std::atomic<bool> hasAirportElevation_{false};
    std::atomic<double> airportElevation_{0.0};
    std::atomic<double> autoRangeNm_{0.0};
    std::atomic<uint64_t> shortLines_{0};
    uint64_t shortLinesLogged_ = 0;
    std::chrono::steady_clock::time_point lastShortLog_{};
};

}  // namespace lks
