#pragma once
#include <string>
#include <utility>
#include <vector>

namespace lks::test {

// The bytes of a zip archive of (name, content) entries, stored uncompressed
// so a test can find and damage an entry's content in it.
std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace lks::test
