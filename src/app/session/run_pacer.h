#pragma once
// The run loop's pacing as a pure decision over time points: a fixed 10 ms
// period, no catch-up burst after a stall of more than 100 ms, and a new base
// whenever a cycle is due, so the once-per-second work re-anchors the rhythm.
#include <chrono>
#include <optional>

namespace lks::session {

class RunPacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kPeriod{10};
    static constexpr std::chrono::milliseconds kStallLimit{100};

    explicit RunPacer(Clock::time_point loopStart) : deadline_(loopStart + kPeriod) {}

    // Before a pass: the time to sleep until, or nothing when the deadline is
    // less than 1 ms away (or already past).
    std::optional<Clock::time_point> sleepUntil(Clock::time_point now) {
        if (now - deadline_ > kStallLimit) deadline_ = now + kPeriod;
        if (deadline_ - now >= std::chrono::milliseconds(1)) return deadline_;
        return std::nullopt;
    }

    // After the sleep, just before the pass runs.
    void passStarts(Clock::time_point now, bool cycleDue) {
        const Clock::time_point base = cycleDue ? now : deadline_;
        deadline_ = base + kPeriod;
    }

    Clock::time_point deadline() const { return deadline_; }

private:
    Clock::time_point deadline_;
};

}  // namespace lks::session
