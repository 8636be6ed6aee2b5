/*
 * Holds the program's name, its version number and the version type. ProgramVersion compares by
 * value, and text is converted to and from it in version.cpp.
 */
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace lks {

inline constexpr const char* kProgramName = "Larkspan_P3D";
inline constexpr const char* kSimulatorNames = "Prepar3D v5/v6";

struct ProgramVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
    // The defaulted comparison checks major, then minor, then patch, so {1,10,0} is greater than
    // {1,9,9}.
    auto operator<=>(const ProgramVersion&) const = default;
};

inline constexpr ProgramVersion kProgramVersion{11, 11, 3};

// "major.minor.patch"
std::string versionText(const ProgramVersion& v);
inline std::string programVersionText() { return versionText(kProgramVersion); }

// Reads "a.b.c" (each part decimal); nullopt for anything else.
std::optional<ProgramVersion> parseVersion(std::string_view text);

}  // namespace lks
