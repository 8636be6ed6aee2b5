#include <gtest/gtest.h>

#include "app/session/run_pacer.h"

namespace lks::session {
namespace {

using namespace std::chrono_literals;
using Clock = RunPacer::Clock;

// Drives the pacer over an injected clock: each pass sleeps exactly to the
// deadline (if any) and takes `work` to run.
struct Simulation {
    explicit Simulation(Clock::time_point start) : now(start), pacer(start) {}
    Clock::time_point pass(std::chrono::milliseconds work = 0ms, bool cycleDue = false) {
        if (auto until = pacer.sleepUntil(now)) now = *until;
        const auto started = now;
        pacer.passStarts(now, cycleDue);
        now += work;
        return started;
    }
    Clock::time_point now;
    RunPacer pacer;
};

TEST(RunPacerTest, KeepsATenMillisecondRhythm) {
    const Clock::time_point t0{};
    Simulation sim(t0);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(sim.pass(2ms), t0 + i * 10ms);
}

TEST(RunPacerTest, NoBurstAfterAStall) {
    const Clock::time_point t0{};
    Simulation sim(t0);
    sim.pass();
    sim.now += 500ms;  // the process stalls
    const auto first = sim.pass();
    const auto second = sim.pass();
    const auto third = sim.pass();
    // One pass right after the stall comes 10 ms later, then the rhythm resumes;
    // no pass runs to catch up the 50 missed ones.
    EXPECT_EQ(second - first, 10ms);
    EXPECT_EQ(third - second, 10ms);
}

TEST(RunPacerTest, ShortStallsAreCaughtUp) {
    const Clock::time_point t0{};
    Simulation sim(t0);
    sim.pass();
    sim.now += 50ms;  // below the 100 ms limit: the missed deadlines run back to back
    const auto a = sim.pass();
    const auto b = sim.pass();
    EXPECT_EQ(a, b);
}

TEST(RunPacerTest, ADueCycleReanchorsTheRhythm) {
    const Clock::time_point t0{};
    Simulation sim(t0);
    sim.pass();        // at 10 ms
    sim.now += 15ms;   // the next pass starts 5 ms late, at 25 ms, with a cycle due
    EXPECT_EQ(sim.pass(0ms, true), t0 + 25ms);
    EXPECT_EQ(sim.pass(), t0 + 35ms);  // the rhythm now counts from 25 ms
    sim.now += 15ms;   // late again, at 50 ms, without a cycle: the rhythm is kept
    EXPECT_EQ(sim.pass(), t0 + 50ms);
    EXPECT_EQ(sim.pass(), t0 + 55ms);
}

}  // namespace
}  // namespace lks::session
