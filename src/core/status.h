#pragma once
// The status fields the window paints. Workers write them and invalidate
// their rectangle; painting takes a copy. One small lock guards them all.
#include <cstdint>
#include <mutex>
#include <string>

namespace lks {

// Initial: not started yet in this session ("waiting"); Stopped: its thread has ended.
enum class ReceiverState : int32_t { Initial = 0, Running = 1, Stale = 2, Stopped = 3 };

// The static parking's band at the bottom of the window; the static parking fills it.
struct ParkingBandFields {
    std::string airportLine;  // " {}, {}{}, wk={}" as the static parking formats it; empty: no airport
    bool hourly = false;      // hourly data in use: " (h)"
    std::string qualityFactor;
    std::string reservedStand;
    bool reservedConfirmed = false;
    int32_t updates = 0;
    int32_t stands = 0;
    int32_t parkedLive = 0;
    std::string averageFit;
    int32_t staticCount = 0;
    std::string staticPending;  // shown as " ({})" when not empty
    int32_t maxPark = -1;       // -1: no maximum for parked live aircraft
    int32_t maxParkPercent = 0;
};

struct StatusFields {
    bool simConnected = false;
    std::string simText;
    bool userAircraftKnown = false;
    std::string userAircraftTitle;
    bool realTrafficConnected = false;
    bool noPositionServer = false;
    std::string editionText;
    ReceiverState qnhReceiver = ReceiverState::Initial;
    ReceiverState trafficReceiver = ReceiverState::Initial;
    int32_t qnh = 1013;
    int32_t liveAircraft = 0;
    int32_t liveries = 0;
    int32_t simAddonAirports = 0;
    int32_t thirdPartyAirports = 0;
    std::string userStand;
    int32_t staticRefreshCountdown = 20;
    std::string staticParkingText;
    bool staticRefreshPlanned = false;  // "(next in {} min)" rather than "(no next ... )"
    ParkingBandFields parking;
};

class Status {
public:
    template <class F>
    void update(F&& change) {
        std::lock_guard lock(mutex_);
        change(fields_);
    }
    StatusFields snapshot() const {
        std::lock_guard lock(mutex_);
        return fields_;
    }
    void reset() {
        std::lock_guard lock(mutex_);
        fields_ = StatusFields{};
    }

private:
    mutable std::mutex mutex_;
    StatusFields fields_;
};

Status& status();

}  // namespace lks
