/*
 * Keeps a single log file stream behind one mutex, both created on first use. openLog rotates
 * earlier generations, opens the file afresh and writes the header. The line writers silently drop
 * text while no log is open, and only error lines are flushed at once.
 */
#include "core/log.h"

#include <chrono>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "core/file_utils.h"
#include "core/run_state.h"
#include "core/time_format.h"
#include "core/version.h"

namespace lks {

namespace {
std::mutex& logMutex() {
    static std::mutex m;
    return m;
}
std::ofstream& logStream() {
    static std::ofstream s;
    return s;
}
}  // namespace

std::string logHeaderLine(long long unixSeconds) {
    return fmt::format("{} (utc) {} version {} for {}", utcTimeStamp(unixSeconds), kProgramName,
                       programVersionText(), kSimulatorNames);
}

void openLog(const std::filesystem::path& path) {
    // Rotation runs before the stream is reopened, so the previous Log.txt becomes Log0.txt and
    // older ones move down a generation.
    gf_saveUpto3GenerationsOf(path);
    std::lock_guard lock(logMutex());
    auto& stream = logStream();
    // Reopening closes the current file first, so openLog may be called again.
    if (stream.is_open()) stream.close();
    stream.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!stream.is_open()) throw std::runtime_error("Failed to write file " + path.string());
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    stream << logHeaderLine(now) << '\n';
    stream.flush();
}

void closeLog() {
    std::lock_guard lock(logMutex());
    if (logStream().is_open()) logStream().close();
}

bool logIsOpen() {
    std::lock_guard lock(logMutex());
    return logStream().is_open();
}

void logLine(std::string_view text) {
    std::lock_guard lock(logMutex());
    auto& stream = logStream();
    if (!stream.is_open()) return;
    stream << text << '\n';
}

void logErrorLine(std::string_view text) {
    std::lock_guard lock(logMutex());
    auto& stream = logStream();
    if (!stream.is_open()) return;
    stream << "==> " << text << '\n';
    stream.flush();
}

void logLineUnlessStopping(std::string_view text) {
    // Checked before taking the lock, so a skipped line costs no locking.
    if (stopRequested()) return;
    logLine(text);
}

void flushLog() {
    std::lock_guard lock(logMutex());
    if (logStream().is_open()) logStream().flush();
}

}  // namespace lks
