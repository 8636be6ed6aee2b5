/*
 * Widens the mode one character at a time and opens the wide path with _wfopen.
 */
#include "platform/file_open.h"

#include <string>

namespace lks::platform {

std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));  // modes are ASCII
    return ::_wfopen(path.c_str(), wideMode.c_str());
}

}  // namespace lks::platform
