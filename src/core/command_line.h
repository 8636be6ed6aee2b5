#pragma once
#include <optional>
#include <string>
#include <vector>

namespace lks {

struct CommandLine {
    // Present when a production switch was given; the last one wins.
    std::optional<bool> production;
    bool headless = false;
};

// Arguments after the program name; switches compare without regard to case.
CommandLine parseCommandLine(const std::vector<std::string>& args);

}  // namespace lks
