/*
 * Parses a text of half-hour slots into a 48-bit set, either as one inclusive range "a:b" or as a
 * comma list, and logs every rejected part. A bad end in a range gives an empty set, whereas a bad
 * item in a list is skipped and the other items are kept. Empty text gives an empty set without a
 * log line.
 */
#include "core/half_hours.h"

#include <optional>
#include <string>
#include <vector>

#include "core/log.h"

namespace lks {

namespace {
constexpr const char* kRoutine = "gf_hours2bitset";

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t pos = text.find(separator, start);
        // Always yields at least one part; adjacent separators give empty parts, which readSlot
        // then rejects.
        parts.push_back(text.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
        if (pos == std::string_view::npos) break;
        start = pos + 1;
    }
    return parts;
}

// Leading decimal digits as a slot below 48; what follows them is ignored.
std::optional<unsigned> readSlot(std::string_view item, std::string_view whole) {
    const std::string_view trimmed = trim(item);
    unsigned long value = 0;
    size_t digits = 0;
    while (digits < trimmed.size() && trimmed[digits] >= '0' && trimmed[digits] <= '9') {
        value = value * 10 + static_cast<unsigned>(trimmed[digits] - '0');
        // Capping keeps the number from overflowing on long digit runs, and the capped value still
        // fails the below-48 check.
        if (value > 1000) value = 1000;  // anything this large is out of range anyway
        ++digits;
    }
    // For example " 7x" reads as 7, while "48" or "x" is logged and rejected.
    if (digits == 0 || value >= 48) {
        logErrorLine("{} invalid hour '{}' in {}", "operator ()", item, whole);
        return std::nullopt;
    }
    return static_cast<unsigned>(value);
}
}  // namespace

HalfHours gf_hours2bitset(std::string_view text) {
    HalfHours set;
    if (text.empty()) return set;
    if (text.find(':') != std::string_view::npos) {
        const auto parts = split(text, ':');
        // Two colons, as in "1:2:3", split into three parts.
        if (parts.size() > 2) {
            logErrorLine("{} more than one colon char in: {}", kRoutine, text);
            return set;
        }
        if (parts.size() != 2) {
            logErrorLine("{} invalid range format in {}", kRoutine, text);
            return set;
        }
        const auto a = readSlot(parts[0], text);
        if (!a) return set;
        const auto b = readSlot(parts[1], text);
        if (!b) return set;
        if (*a > *b) {
            logErrorLine("{} descending range not allowed ({}:{} in {})", kRoutine, *a, *b, text);
            return set;
        }
        // For "4:7", slots 4, 5, 6 and 7 are set; both ends count.
        for (unsigned i = *a; i <= *b; ++i) set.set(i);
        return set;
    }
    for (auto item : split(text, ',')) {
        if (const auto slot = readSlot(item, text)) set.set(*slot);
    }
    return set;
}

}  // namespace lks
