#pragma once
#include <filesystem>
#include <string>

#include "update/downloader.h"

namespace lks::update {

// The address of a data file of this program's major version on the server.
std::string dataFileUrl(const std::string& remoteName);

// Downloads a data file into target (binary). An encrypted data file (".enc")
// must decrypt completely before it replaces the copy at target.
bool downloadDataFile(Downloader& downloader, const std::string& remoteName, const std::filesystem::path& target);

}  // namespace lks::update
