#pragma once
#include <filesystem>
#include <string>

namespace lks::update {

inline constexpr const char* kNeedsAdminText = "A new version is available. Run the installer as Administrator";
inline constexpr const char* kNoAdminText =
    "A new version is available.\nThe installer can be executed normally (no Administrator rights required).";

// What the user is told about running the installer for the program in folder.
// Administrator rights are needed when the user cannot write to the folder
// and the process is not elevated.
std::string installerNeedsAdmin(const std::filesystem::path& folder);
std::string installerNeedsAdmin(const std::filesystem::path& folder, bool elevated);

// Creates a one-byte temporary file in folder and removes it again.
bool folderIsWritable(const std::filesystem::path& folder);

}  // namespace lks::update
