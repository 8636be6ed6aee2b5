#pragma once
// Process-wide run state shared by the session, the workers and the window.
#include <atomic>
#include <cstdint>
#include <string_view>

namespace lks {

enum class ExitReason : int32_t {
    NotYetSet = 0,
    SimWasClosed = 1,
    NewFlight = 2,
    NewSettings = 3,
    UserClosedSim = 4,
    SimconnectError = 5,
    ReaderError = 6,
    SystemError = 7,
    NewVersion = 8,
};

// Fixed texts; throws std::out_of_range for a value outside the table.
std::string_view exitReasonText(ExitReason reason);
bool exitReasonRestarts(ExitReason reason);

struct RunState {
    std::atomic<bool> endSession{false};
    std::atomic<bool> closeRequested{false};
    // The user closed the window. Start-up sets closeRequested for itself to
    // stop its own steps; only this one ends the program.
    std::atomic<bool> userClosed{false};
    std::atomic<ExitReason> exitReason{ExitReason::NotYetSet};
    std::atomic<int32_t> restartDelay{0};
    std::atomic<bool> restartPending{false};
    std::atomic<int32_t> exitCode{0};
    std::atomic<bool> productionMode{false};
    std::atomic<bool> cycleDue{false};
    std::atomic<int32_t> cycleCount{0};
    // Low 32 bits weekday (Mon 1..Sun 7, -1 unknown), high 32 bits half-hour slot 0..47.
    std::atomic<int64_t> timeSlot{0};
};

RunState& runState();

// The first cause of an end wins: only the caller that flips endSession
// records its reason and delay. Returns whether this call was the first.
bool requestSessionEnd(ExitReason reason, int32_t restartDelaySeconds);
// Reason 4 is only written where no reason is recorded yet.
void recordUserClosedIfUnset();
// endSession or closeRequested.
bool stopRequested();

// Breaks a UTC time down into the timeSlot value.
int64_t timeSlotOf(double unixSeconds);
inline int32_t timeSlotWeekday(int64_t slot) { return static_cast<int32_t>(slot & 0xffffffff); }
inline int32_t timeSlotHalfHour(int64_t slot) { return static_cast<int32_t>(slot >> 32); }
// From the feed clock when it has whole seconds, else the system clock.
void refreshTimeSlot();

}  // namespace lks
