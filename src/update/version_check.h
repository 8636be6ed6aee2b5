#pragma once
// The check against the download server at a fresh process start: a newer
// program version is prepared for the user and ends the program, newer data
// files replace the shipped ones, newer scan versions schedule the scans.
#include <filesystem>
#include <functional>

#include "update/downloader.h"

namespace lks::update {

// The largest versions.json taken; anything bigger is not a version list.
inline constexpr uint64_t kMaxVersionsJsonBytes = 256 * 1024;
// Deeper nesting than this is refused before it is built.
inline constexpr int kMaxVersionsJsonDepth = 8;

struct VersionCheckShell {
    // Shows a folder to the user; the file manager by default.
    std::function<bool(const std::filesystem::path&)> openFolder;
};

// False when start-up must stop because a new program version has been
// prepared (exit reason NEW VERSION), true otherwise, also when the check
// itself failed: no server or file failure stops the program. Works in the
// current folder (the program folder).
bool checkVersions();
bool checkVersions(Downloader& downloader, const VersionCheckShell& shell);

}  // namespace lks::update
