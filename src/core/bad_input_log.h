#pragma once
// Input the program does not control (datagrams, files written by others) can
// be wrong thousands of times a second. Each kind of bad input is logged at
// most once a minute, with a count of what came in between and a short,
// printable sample, so a flood of garbage can never fill the disk.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace lks {

// At most maxChars characters of text, every byte outside printable ASCII
// written as \xNN, and "..." when cut.
std::string printableSample(std::string_view text, std::size_t maxChars = 100);

class BadInputLimiter {
public:
    using Clock = std::chrono::steady_clock;
    explicit BadInputLimiter(Clock::duration interval = std::chrono::minutes(1)) : interval_(interval) {}

    // The line to log for this occurrence (line, with the number of this kind
    // left unlogged since its last line), or nothing when it is only counted.
    // Build line with printableSample() round whatever came from outside.
    std::optional<std::string> note(std::string_view kind, std::string_view line, Clock::time_point now);
    // Occurrences of a kind since the start.
    uint64_t count(std::string_view kind) const;
    void reset();

private:
    struct Kind {
        uint64_t total = 0;
        uint64_t unlogged = 0;
        Clock::time_point lastLogged{};
        bool logged = false;
    };
    Clock::duration interval_;
    mutable std::mutex mutex_;
    std::map<std::string, Kind, std::less<>> kinds_;
};

// The process-wide limiter, writing a plain line or, with errorLine, a
// flushed warning line.
void logBadInput(std::string_view kind, std::string_view line, bool errorLine = false);
uint64_t badInputCount(std::string_view kind);
// Forgets every kind: a new log starts with a clean slate.
void resetBadInputLog();

}  // namespace lks
