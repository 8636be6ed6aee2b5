#pragma once
// The command-line arguments (without the program name) as UTF-8. On Windows
// they are taken from the UTF-16 command line, since argv is in the ANSI code
// page there and loses every character outside it.
#include <string>
#include <vector>

namespace lks::platform {

std::vector<std::string> commandLineArguments(int argc, char** argv);

}  // namespace lks::platform
