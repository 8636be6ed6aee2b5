/*
 * Holds the process-wide feed time and falls back to the system clock while that time is unusable.
 */
#include "core/feed_clock.h"

#include <chrono>
#include <cmath>

namespace lks {

std::atomic<double>& feedTime() {
    static std::atomic<double> t{0.0};
    return t;
}

double feedOrSystemTime() {
    const double t = feedTime().load();
    // NaN, infinities and values from 0 up to below 1 count as not yet set.
    if (std::isfinite(t) && std::floor(t) != 0.0) return t;
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace lks
