#pragma once
// Marks a feed stream stale in the window when no datagram came since the
// last check, and running again once datagrams return.
#include <cstdint>

namespace lks {

class FeedWatchdog {
public:
    // Compares the receivers' datagram counts with the previous call and updates the stream states.
    void check(uint32_t trafficCount, uint32_t qnhCount);
    // Either stream is marked stale (the run loop then checks every 15th cycle).
    bool anyStale() const { return trafficStale_ || qnhStale_; }
    // Forget the remembered counts and stall marks (the feed restarts).
    void reset();

private:
    uint32_t lastTraffic_ = 0;
    uint32_t lastQnh_ = 0;
    bool trafficStale_ = false;
    bool qnhStale_ = false;
};

}  // namespace lks
