#pragma once
// Log.txt: one process-wide stream, written from any thread under one lock.
#include <filesystem>
#include <fmt/format.h>
#include <string>
#include <string_view>
#include <utility>

namespace lks {

// Keeps three earlier generations, truncates, writes the header line.
// Throws std::runtime_error("Failed to write file <path>") when it cannot open.
void openLog(const std::filesystem::path& path = "Log.txt");
void closeLog();
bool logIsOpen();

void logLine(std::string_view text);
// "==> " prefix, flushed at once: for failures that must reach the disk.
void logErrorLine(std::string_view text);
// Skipped while the session is ending.
void logLineUnlessStopping(std::string_view text);
void flushLog();

template <class... Args>
void logLine(fmt::format_string<Args...> format, Args&&... args) {
    logLine(std::string_view(fmt::format(format, std::forward<Args>(args)...)));
}
template <class... Args>
void logErrorLine(fmt::format_string<Args...> format, Args&&... args) {
    logErrorLine(std::string_view(fmt::format(format, std::forward<Args>(args)...)));
}
template <class... Args>
void logLineUnlessStopping(fmt::format_string<Args...> format, Args&&... args) {
    logLineUnlessStopping(std::string_view(fmt::format(format, std::forward<Args>(args)...)));
}

// "{} (utc) {} version {} for {}"
std::string logHeaderLine(long long unixSeconds);

// Log lines indented by ten blanks, used by summaries.
inline constexpr std::string_view kLogIndent = "          ";

}  // namespace lks
