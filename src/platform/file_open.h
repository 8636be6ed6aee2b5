#pragma once
// fopen for a filesystem path: on Windows the path is wide and goes to
// _wfopen, so folders outside the ANSI code page open as well.
#include <cstdio>
#include <filesystem>

namespace lks::platform {

std::FILE* openFile(const std::filesystem::path& path, const char* mode);

}  // namespace lks::platform
