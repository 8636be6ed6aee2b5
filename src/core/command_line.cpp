/*
 * Turns the program's arguments into a CommandLine; each known switch matches without regard to
 * case, and any other argument is ignored.
 */
#include "core/command_line.h"

#include <algorithm>
#include <cctype>

namespace lks {

namespace {
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine result;
    for (const auto& arg : args) {
        // The argument is lowered once, so "--Production" and "/PRODUCTION" reach the same branch;
        // a later production switch overwrites an earlier one.
        const std::string a = lower(arg);
        if (a == "--production" || a == "/production") result.production = true;
        else if (a == "--no-production" || a == "/no-production") result.production = false;
        else if (a == "--headless") result.headless = true;
    }
    return result;
}

}  // namespace lks
