/*
 * Holds a bounded FIFO of traffic reports between append on the receiving side and takeFront on
 * the tick side. One mutex guards the reports, the counters and the feed-open flag. When the queue
 * is full, append drops the oldest report and counts a burst of drops: the first drop of a burst
 * logs an error, and the next take that returns reports logs the burst's size and resets it. The
 * first report after each opening of the feed is logged once, and every log call is made after the
 * lock is released.
 */
#include "feed/report_queue.h"

#include <string>
#include <utility>

#include "core/log.h"

namespace lks {

bool ReportQueue::append(TrafficReport report) {
    bool burstStarted = false;
    bool first = false;
    uint32_t hexid = report.hexid;
    std::string callsign;
    {
        std::lock_guard lock(mutex_);
        if (!feedOpen_) return false;
        if (reports_.size() >= capacity_) {
            reports_.pop_front();
            ++dropped_;
            // True only for the first drop since the burst count was last taken. Example: three
            // drops in a row give one error line, and the next take reports 3.
            burstStarted = burstDropped_++ == 0;
        }
        if (!firstLogged_) {
            firstLogged_ = first = true;
            // Copied before the report is moved into the deque.
            callsign = report.callsign;
        }
        reports_.push_back(std::move(report));
    }
    // Logged outside the feed lock so the log's lock never nests inside it.
    if (first) logLine("first traffic report queued: hexid {} callsign {}", hexid, callsign);
    if (burstStarted) logErrorLine("report queue full ({} reports), dropping the oldest", capacity_);
    return true;
}

uint64_t ReportQueue::takeBurstCount() {
    // Returns the pending burst and zeroes it in one step; callers hold mutex_.
    return std::exchange(burstDropped_, 0);
}

namespace {
void logBurstEnd(uint64_t n) {
    if (n > 0) logLine("report queue: {} oldest report{} dropped while full", n, n == 1 ? "" : "s");
}
}  // namespace

bool ReportQueue::takeFront(TrafficReport& out) {
    uint64_t burst = 0;
    {
        std::lock_guard lock(mutex_);
        if (reports_.empty()) return false;
        out = std::move(reports_.front());
        reports_.pop_front();
        burst = takeBurstCount();
    }
    logBurstEnd(burst);
    return true;
}

std::size_t ReportQueue::takeFront(std::size_t max, std::vector<TrafficReport>& out) {
    std::size_t n = 0;
    uint64_t burst = 0;
    {
        std::lock_guard lock(mutex_);
        while (n < max && !reports_.empty()) {
            out.push_back(std::move(reports_.front()));
            reports_.pop_front();
            ++n;
        }
        // A take that returns no reports leaves the burst pending for a later one.
        if (n > 0) burst = takeBurstCount();
    }
    logBurstEnd(burst);
    return n;
}

void ReportQueue::setFeedOpen(bool open) {
    std::lock_guard lock(mutex_);
    // Only a closed-to-open change re-arms the first-report log; opening twice does not.
    if (open && !feedOpen_) firstLogged_ = false;
    feedOpen_ = open;
}

bool ReportQueue::feedOpen() const {
    std::lock_guard lock(mutex_);
    return feedOpen_;
}

std::size_t ReportQueue::size() const {
    std::lock_guard lock(mutex_);
    return reports_.size();
}

void ReportQueue::clear() {
    std::lock_guard lock(mutex_);
    // The pending burst is discarded without a log line, while the lifetime dropped_ total is
    // kept.
    reports_.clear();
    burstDropped_ = 0;
}

uint64_t ReportQueue::droppedCount() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

ReportQueue& reportQueue() {
    static ReportQueue queue;
    return queue;
}

}  // namespace lks
