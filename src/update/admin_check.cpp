#include "update/admin_check.h"

#include <cstdio>

#include "platform/shell.h"

namespace fs = std::filesystem;

namespace lks::update {

bool folderIsWritable(const fs::path& folder) {
    const fs::path probe = folder / ".write_test.tmp";
    std::FILE* f = std::fopen(probe.c_str(), "wb");
    if (!f) return false;
    const bool wrote = std::fputc('x', f) != EOF;
    const bool closed = std::fclose(f) == 0;
    std::error_code ec;
    fs::remove(probe, ec);
    return wrote && closed;
}

// Windows also asks whether the folder lies under Program Files; this
// platform has no such folder, so the write test alone decides.
std::string installerNeedsAdmin(const fs::path& folder, bool elevated) {
    return !elevated && !folderIsWritable(folder) ? kNeedsAdminText : kNoAdminText;
}

std::string installerNeedsAdmin(const fs::path& folder) {
    return installerNeedsAdmin(folder, platform::processIsElevated());
}

}  // namespace lks::update
