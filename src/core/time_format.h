#pragma once
#include <string>

namespace lks {

// "{:3} {:3} {:02} {:02}:{:02}:{:02} {:4}" (weekday, month, day, h, m, s, year), October is "Okt".
// "Invalid time" when the value cannot be broken down.
std::string utcTimeStamp(long long unixSeconds);
std::string utcTimeStampNow();
// hh:mm:ss of utcTimeStamp(now).
std::string clockTime();
std::string clockTimeOf(long long unixSeconds);

// The title with a blank either side, centred in a line of '*' of the given width.
std::string banner(std::string_view title, int width, bool leadingNewline);

// "s" unless the count is 1.
inline const char* plural(long long n) { return n == 1 ? "" : "s"; }

}  // namespace lks
