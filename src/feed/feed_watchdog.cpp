/*
 * Turns unchanged or resumed datagram counts between calls into Stale and Running states in the
 * shared status. It repaints the status area only when one of them flips.
 */
#include "feed/feed_watchdog.h"

#include "core/status.h"
#include "core/window_port.h"

namespace lks {

namespace {

// Returns whether the shown state changed. A stream not yet started or stopped keeps its state.
bool updateStream(ReceiverState& shown, uint32_t count, uint32_t& last, bool& stale) {
    // The count is remembered even while the stream is Initial or Stopped, so the first check
    // after it starts compares against a current count.
    const bool unchanged = count == last;
    last = count;
    if (shown == ReceiverState::Initial || shown == ReceiverState::Stopped) return false;
    if (unchanged) {
        stale = true;
        if (shown == ReceiverState::Stale) return false;
        shown = ReceiverState::Stale;
        return true;
    }
    // Only a stream marked stale returns to Running: counts 5, then 5, then 8 give Stale and then
    // Running.
    if (!stale) return false;
    stale = false;
    shown = ReceiverState::Running;
    return true;
}

}  // namespace

void FeedWatchdog::check(uint32_t trafficCount, uint32_t qnhCount) {
    bool changed = false;
    status().update([&](StatusFields& f) {
        changed |= updateStream(f.trafficReceiver, trafficCount, lastTraffic_, trafficStale_);
        changed |= updateStream(f.qnhReceiver, qnhCount, lastQnh_, qnhStale_);
    });
    if (changed) invalidateArea(kStatusArea);
}

void FeedWatchdog::reset() {
    lastTraffic_ = 0;
    lastQnh_ = 0;
    trafficStale_ = false;
    qnhStale_ = false;
}

}  // namespace lks
