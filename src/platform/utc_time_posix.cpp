/*
 * Fills tm through the reentrant gmtime_r; false when it returns null.
 */
#include "platform/utc_time.h"

namespace lks::platform {

bool utcCalendar(std::time_t time, std::tm& tm) { return ::gmtime_r(&time, &tm) != nullptr; }

}  // namespace lks::platform
