#pragma once
// The broken-down UTC time of a time_t, thread-safe on every platform.
#include <ctime>

namespace lks::platform {

// False when the time cannot be represented (tm is then left unspecified).
bool utcCalendar(std::time_t time, std::tm& tm);

}  // namespace lks::platform
