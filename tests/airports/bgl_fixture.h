/*
 * Loads BGL test data from readable description files in the source tree's tests/airports/fixtures
 * and turns them into bytes with the bglgen parser and builder. Tests can also build bytes from
 * inline text or write bytes to a file.
 */
#pragma once
// The BGL fixtures of the scenery tests: readable descriptions in
// tests/airports/fixtures, turned into bytes by the fixture writer.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bgl_description.h"

namespace lks::test {

inline std::filesystem::path bglFixturePath(const std::string& name) {
    return std::filesystem::path(LKS_SOURCE_DIR) / "tests" / "airports" / "fixtures" / (name + ".bgldesc");
}

inline std::vector<uint8_t> bglFromText(const std::string& description) {
    return bglgen::buildBgl(bglgen::parseDescription(description));
}

inline std::vector<uint8_t> bglFixture(const std::string& name) {
    std::ifstream in(bglFixturePath(name), std::ios::binary);
    // A missing fixture throws instead of yielding empty bytes, so a misspelt name fails loudly
    // rather than testing an empty file.
    if (!in) throw std::runtime_error("missing fixture " + name);
    std::stringstream text;
    text << in.rdbuf();
    return bglFromText(text.str());
}

inline void writeBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

}  // namespace lks::test
