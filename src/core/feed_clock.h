#pragma once
#include <atomic>

namespace lks {

// The feed's clock: seconds since 1970 of the latest traffic line, 0 until
// the feed has spoken. Written by the traffic receiver, read everywhere.
std::atomic<double>& feedTime();

// feedTime when it has whole seconds, else the system clock.
double feedOrSystemTime();

}  // namespace lks
