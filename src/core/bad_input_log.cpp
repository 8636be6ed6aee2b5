/*
 * Keeps bad-input logging to one line per kind per interval, with a process-wide limiter behind
 * the free functions. note() counts each occurrence per kind under a mutex, decides whether this
 * one is logged, and appends how many went unlogged since the last line. printableSample makes
 * outside text safe to put in such a line.
 */
#include "core/bad_input_log.h"

#include <fmt/format.h>

#include "core/log.h"

namespace lks {

std::string printableSample(std::string_view text, std::size_t maxChars) {
    std::string out;
    const std::size_t shown = std::min(text.size(), maxChars);
    out.reserve(shown + 8);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Backslash is escaped as well, so an escape in the output always stands for one raw byte.
        // For example, "A\nB" becomes "A\x0AB".
        if (c >= 0x20 && c < 0x7f && c != '\\')
            out += static_cast<char>(c);
        else
            out += fmt::format("\\x{:02X}", c);
    }
    // "..." is added only when text was cut, never when it is exactly maxChars long.
    if (text.size() > maxChars) out += "...";
    return out;
}

std::optional<std::string> BadInputLimiter::note(std::string_view kind, std::string_view line,
                                                 Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = kinds_.find(kind);
    // A new kind is created on first sight, with nothing logged yet.
    if (it == kinds_.end()) it = kinds_.emplace(std::string(kind), Kind{}).first;
    Kind& k = it->second;
    ++k.total;
    // With the one-minute default, a second occurrence 20 s after a logged one is only counted.
    // One arriving 61 s after it is logged, with the counted ones reported.
    if (k.logged && now - k.lastLogged < interval_) {
        ++k.unlogged;
        return std::nullopt;
    }
    std::string text(line);
    // The unlogged count is reported once and then reset, while total keeps counting.
    if (k.unlogged > 0) text += fmt::format(" (and {} more since the last such line)", k.unlogged);
    k.unlogged = 0;
    k.logged = true;
    k.lastLogged = now;
    return text;
}

uint64_t BadInputLimiter::count(std::string_view kind) const {
    std::lock_guard lock(mutex_);
    const auto it = kinds_.find(kind);
    return it == kinds_.end() ? 0 : it->second.total;
}

void BadInputLimiter::reset() {
    std::lock_guard lock(mutex_);
    kinds_.clear();
}

namespace {
BadInputLimiter& processLimiter() {
    static BadInputLimiter limiter;
    return limiter;
}
}  // namespace

void logBadInput(std::string_view kind, std::string_view line, bool errorLine) {
    const auto text = processLimiter().note(kind, line, BadInputLimiter::Clock::now());
    // Occurrences that are only counted write nothing.
    if (!text) return;
    if (errorLine)
        logErrorLine(*text);
    else
        logLineUnlessStopping(*text);
}

void resetBadInputLog() { processLimiter().reset(); }

uint64_t badInputCount(std::string_view kind) { return processLimiter().count(kind); }

}  // namespace lks
