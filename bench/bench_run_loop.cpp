// Pacing of the 10 ms run loop on this machine: how late each pass starts
// against its deadline. Runs the loop's own pacer with real sleeps.
//   bench_run_loop [seconds]   (default 10)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/session/run_pacer.h"

int main(int argc, char** argv) {
    using namespace std::chrono;
    using lks::session::RunPacer;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const auto start = RunPacer::Clock::now();
    const auto end = start + duration_cast<RunPacer::Clock::duration>(duration<double>(seconds));
    RunPacer pacer(start);
    std::vector<double> lateMs;
    lateMs.reserve(static_cast<size_t>(seconds * 120));
    while (RunPacer::Clock::now() < end) {
        const auto deadline = pacer.deadline();
        if (auto until = pacer.sleepUntil(RunPacer::Clock::now())) std::this_thread::sleep_until(*until);
        const auto now = RunPacer::Clock::now();
        lateMs.push_back(duration<double, std::milli>(now - deadline).count());
        pacer.passStarts(now, false);
    }
    std::sort(lateMs.begin(), lateMs.end());
    auto at = [&](double q) { return lateMs[std::min(lateMs.size() - 1, static_cast<size_t>(q * lateMs.size()))]; };
    std::printf("passes %zu in %.1f s (%.1f per second)\n", lateMs.size(), seconds, lateMs.size() / seconds);
    std::printf("lateness ms: median %.3f  p99 %.3f  max %.3f\n", at(0.5), at(0.99), lateMs.back());
    return 0;
}
