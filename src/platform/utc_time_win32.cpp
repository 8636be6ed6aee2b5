/*
 * Fills tm through gmtime_s, whose zero return means success.
 */
#include "platform/utc_time.h"

namespace lks::platform {

bool utcCalendar(std::time_t time, std::tm& tm) { return ::gmtime_s(&tm, &time) == 0; }

}  // namespace lks::platform
