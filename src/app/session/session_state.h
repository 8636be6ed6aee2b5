#pragma once
// What one session keeps between its steps.
#include <atomic>
#include <filesystem>

namespace lks::session {

struct SessionState {
    std::atomic<bool> realTrafficLocal{false};
    // RealTraffic connected since this session's links started (the window's scan boxes ask).
    std::atomic<bool> realTrafficConnected{false};
    // The window's AUTO_RANGE box asks for the range at the next cycle.
    std::atomic<bool> autoRangeRequested{false};
    std::filesystem::path stockAirportsPath;
    int workerCount = 2;
    int workersRunning = 0;
    // Read once per process.
    bool referenceDataRead = false;
    bool timerResolutionRaised = false;
    bool paused = false;
    bool parkingAdjustmentRequested = false;
    bool parkingAdjustmentUnderWay = false;
    bool staticParkingRefreshDue = false;
};

SessionState& sessionState();

}  // namespace lks::session
