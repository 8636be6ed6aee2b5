/*
 * Formats and parses the three-part versions the server publishes, and gives the built-in program
 * version in the same form. parseVersion turns every bad input into 0.0.0 so that a comparison
 * still works.
 */
#include "update/version_data.h"

#include <charconv>
#include <fmt/format.h>
#include <regex>
#include <stdexcept>

#include "core/log.h"
#include "core/version.h"

namespace lks::update {

std::string versionText(const VersionData& v) { return fmt::format("{}.{}.{}", v.major, v.minor, v.patch); }

namespace {
// from_chars fails on a value that does not fit int32, for example "99999999999", and the throw
// becomes 0.0.0 in parseVersion. The check on next also refuses trailing characters.
int32_t toPart(const std::string& digits) {
    int32_t value = 0;
    const char* end = digits.data() + digits.size();
    auto [next, ec] = std::from_chars(digits.data(), end, value);
    if (ec != std::errc{} || next != end) throw std::runtime_error("parse error in version string");
    return value;
}
}  // namespace

VersionData parseVersion(std::string_view text) {
    // An empty text gives 0.0.0 without a log line.
    if (text.empty()) return {};
    try {
        // std::regex recurses per character: a long text could exhaust the stack.
        if (text.size() > 40) throw std::runtime_error("invalid version format");
        // regex_match needs the whole text to match, so "1.2", "v1.2.3" or a sign or space all
        // fail.
        static const std::regex pattern(R"((\d+)\.(\d+)\.(\d+))");
        const std::string s(text);
        std::smatch m;
        if (!std::regex_match(s, m, pattern)) throw std::runtime_error("invalid version format");
        return VersionData{toPart(m[1].str()), toPart(m[2].str()), toPart(m[3].str())};
    } catch (const std::exception& e) {
        logLine("{} exception: {}", "VersionData", e.what());
        return {};
    }
}

VersionData programVersion() { return {kProgramVersion.major, kProgramVersion.minor, kProgramVersion.patch}; }

}  // namespace lks::update
