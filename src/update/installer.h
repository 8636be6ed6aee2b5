#pragma once
// Fetching a new program version: the zipped installer is downloaded,
// unpacked and moved with its notes into the folder "new_version".
#include <filesystem>
#include <string>

#include "update/downloader.h"
#include "update/version_data.h"

namespace lks::update {

inline constexpr const char* kInstallerName = "install_new_version.exe";
inline constexpr const char* kNewVersionFolder = "new_version";

// "setup_Larkspan_P3D_d_v<version>.zip"
std::string installerZipName(const VersionData& web);

// Downloads, unpacks and moves the installer into "new_version" (in the
// working folder). False, with the reason logged or shown, when it failed;
// a partial installer is never left behind.
bool prepareInstaller(Downloader& downloader, const VersionData& web);

// Moves source to target through target's ".part" name, checking the size.
bool safeRename(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace lks::update
