/*
 * Tests the shared run state and a few small core helpers. When several callers ask to end the
 * session, only the first reason and delay are kept. The tests also cover the text for each exit
 * reason and whether it restarts, splitting a timestamp into weekday and half-hour,
 * case-insensitive command-line switches, and how user errors are formatted. The fixture clears
 * the state that runState() returns both before and after each test, so values set by one test
 * never reach the next.
 */
#include <gtest/gtest.h>

#include "core/command_line.h"
#include "core/run_state.h"
#include "core/user_error.h"

namespace lks {
namespace {

class RunStateTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // FirstSetterWins needs exitReason to be NotYetSet at the start, or the first
    // requestSessionEnd would already be refused.
    static void reset() {
        runState().endSession = false;
        runState().closeRequested = false;
        runState().exitReason = ExitReason::NotYetSet;
        runState().restartDelay = 0;
    }
};

TEST_F(RunStateTest, FirstSetterWins) {
    EXPECT_TRUE(requestSessionEnd(ExitReason::ReaderError, 15));
    // The second request returns false and changes nothing, so the delay stays 15 rather than 9.
    EXPECT_FALSE(requestSessionEnd(ExitReason::SimconnectError, 9));
    EXPECT_EQ(runState().exitReason.load(), ExitReason::ReaderError);
    EXPECT_EQ(runState().restartDelay.load(), 15);
    // A reason is already set, so recording a user close leaves ReaderError in place.
    recordUserClosedIfUnset();
    EXPECT_EQ(runState().exitReason.load(), ExitReason::ReaderError);
}

TEST_F(RunStateTest, UserClosedOnlyWhereUnset) {
    recordUserClosedIfUnset();
    EXPECT_EQ(runState().exitReason.load(), ExitReason::UserClosedSim);
}

TEST(ExitReasonTest, TextsAndRestarts) {
    EXPECT_EQ(exitReasonText(ExitReason::NotYetSet), "NOT YET SET");
    EXPECT_EQ(exitReasonText(ExitReason::NewVersion), "NEW VERSION");
    // Values past those tested here throw std::out_of_range instead of giving text.
    EXPECT_THROW(exitReasonText(static_cast<ExitReason>(9)), std::out_of_range);
    for (int r = 0; r <= 8; ++r) {
        // Of the values 0 to 8, only 3, 5 and 6 report a restart.
        const bool restarts = r == 3 || r == 5 || r == 6;
        EXPECT_EQ(exitReasonRestarts(static_cast<ExitReason>(r)), restarts) << r;
    }
}

TEST(TimeSlotTest, WeekdayAndHalfHour) {
    // Saturday 5 December 2026: 14:29:29 is slot 28, 14:29:30 slot 29.
    EXPECT_EQ(timeSlotWeekday(timeSlotOf(1796480969)), 6);
    EXPECT_EQ(timeSlotHalfHour(timeSlotOf(1796480969)), 28);
    // These two timestamps are one second apart and fall on either side of a slot boundary.
    EXPECT_EQ(timeSlotHalfHour(timeSlotOf(1796480970)), 29);
    // Sunday counts as 7.
    EXPECT_EQ(timeSlotWeekday(timeSlotOf(1796544000)), 7);
}

TEST(CommandLineTest, SwitchesInAnyCaseLaterWins) {
    EXPECT_EQ(parseCommandLine({"--PRODUCTION"}).production, true);
    // The last switch wins, and both the "/" and "--" forms match in any case.
    EXPECT_EQ(parseCommandLine({"/Production", "--no-production"}).production, false);
    EXPECT_EQ(parseCommandLine({"/NO-PRODUCTION", "--production"}).production, true);
    // An unknown argument leaves the optional empty, which differs from an explicit false.
    EXPECT_FALSE(parseCommandLine({"other"}).production.has_value());
}

TEST(UserErrorTest, CodeNinetyNineShowsTextAlone) {
    EXPECT_EQ(UserErrorException(61, "bad").errorLineText(), "61: bad");
    // Code 99 drops the "code: " prefix and shows the text alone.
    EXPECT_EQ(UserErrorException(99, "bad").errorLineText(), "bad");
}

}  // namespace
}  // namespace lks
