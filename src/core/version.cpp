/*
 * Prints and parses "major.minor.patch" versions, with each part a non-negative decimal.
 */
#include "core/version.h"

#include <charconv>
#include <fmt/format.h>

namespace lks {

std::string versionText(const ProgramVersion& v) { return fmt::format("{}.{}.{}", v.major, v.minor, v.patch); }

std::optional<ProgramVersion> parseVersion(std::string_view text) {
    int parts[3] = {0, 0, 0};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 3; ++i) {
        auto [next, ec] = std::from_chars(p, end, parts[i]);
        // from_chars takes no sign or blank, and an out-of-range part fails, so "-1", " 1" and
        // "99999999999" all give nullopt.
        if (ec != std::errc{} || next == p || parts[i] < 0) return std::nullopt;
        p = next;
        if (i < 2) {
            if (p == end || *p != '.') return std::nullopt;
            ++p;
        }
    }
    // This rejects trailing text such as "1.2.3x". A short form such as "1.2" already failed for
    // want of a dot.
    if (p != end) return std::nullopt;
    return ProgramVersion{parts[0], parts[1], parts[2]};
}

}  // namespace lks
