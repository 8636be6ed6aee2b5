#pragma once
// Versions as the download server publishes them: three signed 32-bit parts,
// ordered part by part.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace lks::update {

struct VersionData {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t patch = 0;
    auto operator<=>(const VersionData&) const = default;
};

// "major.minor.patch"
std::string versionText(const VersionData& v);

// An empty text is 0.0.0. Anything other than three dot-separated decimal
// numbers that fit the parts logs "VersionData exception: ..." and gives 0.0.0,
// so a damaged stored version counts as older than any server version.
VersionData parseVersion(std::string_view text);

// The version built into this program.
VersionData programVersion();

}  // namespace lks::update
