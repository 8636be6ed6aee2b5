#pragma once
#include <atomic>
#include <cstdint>

namespace lks {

// The live traffic tick: advanced once per 10 ms pass, 100 per second.
// 64 bits so a long-running process never wraps it.
using Tick = uint64_t;
inline constexpr Tick kTicksPerSecond = 100;

std::atomic<Tick>& globalTick();
inline Tick currentTick() { return globalTick().load(std::memory_order_relaxed); }

}  // namespace lks
