/*
 * Passes the path's native narrow string straight to fopen.
 */
#include "platform/file_open.h"

namespace lks::platform {

std::FILE* openFile(const std::filesystem::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

}  // namespace lks::platform
