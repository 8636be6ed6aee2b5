/*
 * Implements the process-wide run state: one RunState reached through runState(), the text and the
 * restart rule for each exit reason, the first-wins end request, and the packed weekday and
 * half-hour value kept in timeSlot. requestSessionEnd and recordUserClosedIfUnset write exitReason
 * so that the first recorded cause is kept. refreshTimeSlot passes the feed or system time to
 * timeSlotOf and stores the packed result.
 */
#include "core/run_state.h"

#include <cmath>
#include <ctime>
#include <stdexcept>

#include "core/feed_clock.h"
#include "platform/utc_time.h"

namespace lks {

namespace {
struct ReasonRow {
    ExitReason reason;
    std::string_view text;
};
constexpr ReasonRow kReasons[] = {
    {ExitReason::NotYetSet, "NOT YET SET"},         {ExitReason::SimWasClosed, "SIM WAS CLOSED"},
    {ExitReason::NewFlight, "NEW FLIGHT"},           {ExitReason::NewSettings, "NEW SETTINGS"},
    {ExitReason::UserClosedSim, "USER CLOSED SIM"},  {ExitReason::SimconnectError, "SIMCONNECT ERROR"},
    {ExitReason::ReaderError, "READER ERROR"},       {ExitReason::SystemError, "SYSTEM ERROR"},
    {ExitReason::NewVersion, "NEW VERSION"},
};
}  // namespace

// Linear search over the nine rows; an integer cast to ExitReason outside 0..8 falls off the end
// and throws.
std::string_view exitReasonText(ExitReason reason) {
    for (const auto& row : kReasons)
        if (row.reason == reason) return row.text;
    throw std::out_of_range("ExitReason: value outside the table");
}

// Only these three reasons lead to a restart; every other reason, NotYetSet included, gives false.
bool exitReasonRestarts(ExitReason reason) {
    return reason == ExitReason::NewSettings || reason == ExitReason::SimconnectError ||
           reason == ExitReason::ReaderError;
}

RunState& runState() {
    static RunState state;
    return state;
}

bool requestSessionEnd(ExitReason reason, int32_t restartDelaySeconds) {
    auto& s = runState();
    // exchange returns the previous flag, so only the call that turns it from false to true
    // records its reason and delay; later calls leave them untouched and return false.
    if (s.endSession.exchange(true)) return false;
    s.exitReason.store(reason);
    s.restartDelay.store(restartDelaySeconds);
    return true;
}

void recordUserClosedIfUnset() {
    auto expected = ExitReason::NotYetSet;
    // Writes UserClosedSim only while the reason is still NotYetSet; a reason already recorded by
    // requestSessionEnd stays.
    runState().exitReason.compare_exchange_strong(expected, ExitReason::UserClosedSim);
}

bool stopRequested() { return runState().endSession.load() || runState().closeRequested.load(); }

int64_t timeSlotOf(double unixSeconds) {
    // NaN or infinity gives half-hour 0 and a weekday field of all ones, which timeSlotWeekday
    // reads as -1; a failed calendar breakdown below returns the same value.
    if (!std::isfinite(unixSeconds)) return (int64_t{0} << 32) | 0xffffffffLL;
    // The cast drops the fractional seconds.
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    if (!platform::utcCalendar(t, tm)) return static_cast<int64_t>(static_cast<uint32_t>(-1));
    // tm_wday counts Sunday as 0, so Sunday becomes 7 to give Mon 1..Sun 7.
    const int32_t weekday = tm.tm_wday == 0 ? 7 : tm.tm_wday;
    const int secondsInHour = tm.tm_min * 60 + tm.tm_sec;
    // The second half of an hour begins at minute 29, second 30: 14:29:29 gives slot 28, 14:29:30
    // gives 29, and 23:59:59 gives 47.
    const int32_t slot = tm.tm_hour * 2 + (secondsInHour >= 29 * 60 + 30 ? 1 : 0);
    // Puts the slot in the high 32 bits and the weekday in the low 32, so Wednesday 14:45 gives
    // (29 << 32) | 3.
    return (static_cast<int64_t>(slot) << 32) | static_cast<uint32_t>(weekday);
}

void refreshTimeSlot() { runState().timeSlot.store(timeSlotOf(feedOrSystemTime())); }

}  // namespace lks
