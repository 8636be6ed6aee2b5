#pragma once
// The queue of accepted reports between the traffic receiver and the live
// traffic tick step, guarded by the feed lock together with feedOpen.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "feed/traffic_report.h"

namespace lks {

class ReportQueue {
public:
    // At 200 reports taken per second this is half a minute of backlog; more
    // only means the consumer has stalled, and the oldest reports are stale first.
    static constexpr std::size_t kDefaultCapacity = 6000;

    explicit ReportQueue(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    // Appends while the feed is open; returns whether the report was queued.
    // A full queue drops its oldest report to make room.
    bool append(TrafficReport report);
    // Takes the front report; false when the queue is empty.
    bool takeFront(TrafficReport& out);
    // Takes up to max reports from the front, appending them to out.
    std::size_t takeFront(std::size_t max, std::vector<TrafficReport>& out);

    void setFeedOpen(bool open);
    bool feedOpen() const;
    std::size_t size() const;
    void clear();
    // Reports dropped because the queue was full, since the start.
    uint64_t droppedCount() const;
    // The feed lock itself, for callers that must do more under it.
    std::mutex& feedMutex() { return mutex_; }

private:
    uint64_t takeBurstCount();  // under the lock

    mutable std::mutex mutex_;
    std::deque<TrafficReport> reports_;
    bool feedOpen_ = false;
    bool firstLogged_ = false;
    std::size_t capacity_;
    uint64_t dropped_ = 0;
    uint64_t burstDropped_ = 0;
};

ReportQueue& reportQueue();

}  // namespace lks
