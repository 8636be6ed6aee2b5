/*
 * Formats UTC time stamps, clock times and star banners. utcTimeStamp breaks the seconds down
 * through the platform UTC calendar and lays out a fixed-width stamp. clockTimeOf then cuts the
 * time of day out of that stamp, counting from its end.
 */
#include "core/time_format.h"

#include <chrono>
#include <ctime>
#include <fmt/format.h>

#include "platform/utc_time.h"

namespace lks {

namespace {
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Okt", "Nov", "Dec"};
constexpr const char* kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

long long nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}
}  // namespace

std::string utcTimeStamp(long long unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    if (!platform::utcCalendar(t, tm)) return "Invalid time";
    const int month = tm.tm_mon + 1;
    const char* monthName = (month >= 1 && month <= 12) ? kMonths[month - 1] : "???";
    // tm_wday counts Sunday as 0, so it is moved to 7, and kWeekdays is indexed weekday-1: 0 gives
    // "Sun" and 1 gives "Mon".
    const int weekday = tm.tm_wday == 0 ? 7 : tm.tm_wday;  // Monday 1 .. Sunday 7
    return fmt::format("{:3} {:3} {:02} {:02}:{:02}:{:02} {:4}", kWeekdays[weekday - 1], monthName, tm.tm_mday,
                       tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
}

std::string utcTimeStampNow() { return utcTimeStamp(nowSeconds()); }

std::string clockTimeOf(long long unixSeconds) {
    const std::string stamp = utcTimeStamp(unixSeconds);
    // The eight characters that end five before the end ("hh:mm:ss" before " yyyy").
    if (stamp.size() < 13) return stamp;
    return stamp.substr(stamp.size() - 13, 8);
}

std::string clockTime() { return clockTimeOf(nowSeconds()); }

std::string banner(std::string_view title, int width, bool leadingNewline) {
    std::string middle = fmt::format(" {} ", title);
    std::string line;
    if (leadingNewline) line += '\n';
    const int fill = width - static_cast<int>(middle.size());
    if (fill <= 0) return line + middle;
    // For the title "Go" at width 11, the middle is " Go " (4), the fill is 7, the left side gets
    // 3 and the right side gets 4, so an odd star goes right.
    const int left = fill / 2;
    line.append(static_cast<size_t>(left), '*');
    line += middle;
    line.append(static_cast<size_t>(fill - left), '*');
    return line;
}

}  // namespace lks
